"""The driver that runs a station's scripted runs and memory tests and reads their lines."""

from __future__ import annotations

import shlex
import subprocess
import attr

from labgrid.driver.common import Driver
from labgrid.factory import target_factory
from labgrid.protocol import CommandProtocol
from labgrid.step import step

from .runs import StationFailure, StationRun


@target_factory.reg_driver
@attr.s(eq=False)
class VelmoraStationDriver(Driver):
    """Runs VelmoraTestApp --run and MemProbe --memtest on a station.

    Bound to a VelmoraStation, and, where the target has one, to a CommandProtocol (labgrid's
    SSHDriver to the station host): the programs then run there, else on this machine.
    The lines are the programs' --json lines; a run that does not pass raises
    StationFailure (NoBoard when the board did not open) with the program's own words.
    """

    bindings = {"station": "VelmoraStation", "command": {CommandProtocol, None}}
    # Longest a remote run may take (a whole Run All with an operator takes under two minutes).
    timeout = attr.ib(default=900.0, validator=attr.validators.instance_of((int, float)))

    def _panel_command(self, *arguments: str) -> list[str]:
        s = self.station
        command = [s.program, *arguments]
        if s.pci:
            command += ["--pci", s.pci]
        if s.board_map:
            command += ["--board-map", s.board_map]
        if s.com1:
            command += ["--com1", s.com1]
        if s.com2:
            command += ["--com2", s.com2]
        if s.station:
            command += ["--station", s.station]
        if s.board_serial:
            command += ["--board-serial", s.board_serial]
        return command + shlex.split(s.args)

    def _memtest_command(self, bar: str, tests: str) -> list[str]:
        s = self.station
        command = [s.memprobe, "--memtest", bar, "--json"]
        if tests:
            command += ["--tests", tests]
        if s.pci:
            # Nobody is at a terminal to confirm: placing the card in a farm is the consent.
            command += ["--pci", s.pci, "--yes"]
        return command + shlex.split(s.memtest_args)

    def _start(self, command: list[str]) -> StationRun:
        if self.command is not None:
            # One string for the station's shell, every word quoted.
            line = " ".join(shlex.quote(word) for word in command)
            stdout, stderr, status = self.command.run(line, timeout=self.timeout)
            return StationRun(command, finished=(list(stdout), list(stderr), status))
        process = subprocess.Popen(
            command,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            bufsize=1,
        )
        return StationRun(command, process=process)

    def _listed(self, program: str) -> list[dict]:
        run = self._start([program, "--list-tests", "--json"])
        status = run.wait(timeout=60)
        if status != 0:
            raise StationFailure(
                msg=f"{program} --list-tests ended with exit status {status}: {run.reason()}",
                stderr=run.stderr,
                exit_status=status,
                reason=run.reason(),
            )
        return [line for line in run.others if "name" in line]

    @Driver.check_active
    def list_tests(self) -> list[dict]:
        """The tests VelmoraTestApp --run takes, as --list-tests --json gives them."""
        return self._listed(self.station.program)

    @Driver.check_active
    def list_memory_tests(self) -> list[dict]:
        """The memory tests MemProbe --memtest runs, as --list-tests --json gives them."""
        return self._listed(self.station.memprobe)

    @staticmethod
    def case_names(listed: list[dict], tests: str) -> list[str]:
        """The names of the result lines a run of TESTS (a comma list) prints, in order."""
        lines = {test["name"]: test["lines"] for test in listed}
        names: list[str] = []
        for word in (w.strip() for w in tests.split(",")):
            if word not in lines:
                raise ValueError(f'"{word}" is not a test; the tests are {", ".join(lines)}')
            names += lines[word]
        return names

    @Driver.check_active
    def start_tests(self, tests: str) -> StationRun:
        """Starts VelmoraTestApp --run TESTS --json; its results as they come."""
        return self._start(self._panel_command("--run", tests, "--json"))

    @Driver.check_active
    @step(args=["tests"])
    def run_tests(self, tests: str = "led,display,serial") -> StationRun:
        """Runs the panel's TESTS to their end; raises StationFailure unless all passed."""
        run = self.start_tests(tests)
        if (failure := run.failure()) is not None:
            raise failure
        return run

    @Driver.check_active
    def start_memtest(self, bar: str = "1", tests: str = "") -> StationRun:
        """Starts MemProbe --memtest BAR --json (all tests, or the comma list TESTS)."""
        return self._start(self._memtest_command(bar, tests))

    @Driver.check_active
    @step(args=["bar", "tests"])
    def run_memtest(self, bar: str = "1", tests: str = "") -> StationRun:
        """Runs the memory test to its end; raises StationFailure naming what failed."""
        run = self.start_memtest(bar, tests)
        if (failure := run.failure()) is not None:
            raise failure
        return run
