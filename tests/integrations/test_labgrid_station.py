"""The labgrid place of a station, on Debian's labgrid in local mode: the driver, and the
shipped pytest file with one case per stage, on the virtual board and through SSH."""

from __future__ import annotations

import getpass
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

import pytest
from labgrid import Target

from station_session import run_session, station, write_env
from velmora_labgrid import (NoBoard, StationFailure, StationRun, VelmoraStation,
                             VelmoraStationDriver)

SERIAL = ["Serial 9600", "Serial 28800", "Serial 115200"]


def local_driver(**parameters: str) -> VelmoraStationDriver:
    target = Target("main")
    VelmoraStation(target, name=None, **station(**parameters))
    driver = VelmoraStationDriver(target, name=None)
    target.activate(driver)
    return driver


def test_the_cases_are_the_lines_the_program_lists() -> None:
    driver = local_driver()
    listed = driver.list_tests()
    assert [t["name"] for t in listed] == ["led", "display", "serial", "all"]
    assert driver.case_names(listed, "led,serial") == ["LED", *SERIAL]
    assert driver.case_names(listed, "all") == ["LED", "Button", "DIP", "Display", "Serial"]
    assert [t["name"] for t in driver.list_memory_tests()] == [
        "data-bus", "address-bus", "byte-lanes", "device", "inversions", "patterns", "retention"]
    with pytest.raises(ValueError, match='"button" is not a test'):
        driver.case_names(listed, "led,button")


def test_driver_passes_a_passing_run_and_names_the_station() -> None:
    run = local_driver(station="line-3", board_serial="SN-7").run_tests("led")
    assert [(r.name, r.verdict) for r in run.results] == [("LED", "pass")]
    line = run.results[0].line
    assert (line["station"], line["board_serial"], line["board"]) == ("line-3", "SN-7", "virtual")


@pytest.mark.parametrize("parameters, call, status, words", [
    pytest.param({"args": "--virtual-fault line-adds"}, lambda d: d.run_tests("serial"), 1,
                 "Serial 9600: fail: 257 of 256 bytes came back", marks=pytest.mark.realtime),
    ({"args": "--virtual-fault led-stuck"}, lambda d: d.run_tests("led"), 1,
     "LED: fail: asked for lit, read back dark"),
    ({"memtest_args": "--virtual-fault data-bit-stuck=4:0"},
     lambda d: d.run_memtest("1", "data-bus"), 1, "data-bus: fail: data line D4 stuck at 0"),
    ({"args": "--virtual-fault pull-board-after=0"}, lambda d: d.run_tests("led"), 3,
     "the board did not open"),
], ids=["serial", "led", "memory", "no-board"])
def test_driver_raises_with_the_programs_words(parameters, call, status, words) -> None:
    with pytest.raises(StationFailure) as raised:
        call(local_driver(**parameters))
    assert raised.value.exit_status == status
    assert words in str(raised.value)
    assert f"exit status {status}" in str(raised.value)
    assert isinstance(raised.value, NoBoard) == (status == 3)


@pytest.mark.realtime
def test_a_failing_serial_line_fails_its_cases_with_the_reason(tmp_path: Path) -> None:
    env = write_env(tmp_path, {"VelmoraStation": station(args="--virtual-fault line-adds")},
                    {"VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-tests", "led,serial")
    assert session.outcomes() == [
        ("test_stage[LED]", "passed"),
        *[(f"test_stage[{name}]", "failed") for name in SERIAL]], session.output
    for case in session.cases[1:]:
        assert "257 of 256 bytes came back" in case.message
        # Each loopback has its own time (256 bytes take a third of a second at 9600 baud
        # alone), not the whole run's piled on the first case.
        assert case.seconds > 0
    assert session.cases[0].seconds < session.cases[1].seconds
    # labgrid's own properties beside the program's.
    assert session.properties["TARGETS"] == "['main']"
    assert session.properties["VELMORA_EXIT_STATUS"] == "1"
    assert session.properties["VELMORA_BOARD"] == "virtual"


def test_a_card_that_does_not_open_skips_every_case_with_the_reason(tmp_path: Path) -> None:
    env = write_env(tmp_path,
                    {"VelmoraStation": station(args="--virtual-fault pull-board-after=0")},
                    {"VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-tests", "led,serial")
    assert session.outcomes() == [
        (f"test_stage[{name}]", "skipped") for name in ["LED", *SERIAL]], session.output
    for case in session.cases:
        assert "the board did not open" in case.message
        assert "exit status 3" in case.message
    assert session.properties["VELMORA_EXIT_STATUS"] == "3"


def test_a_stuck_data_line_fails_the_memory_test_naming_it(tmp_path: Path) -> None:
    env = write_env(
        tmp_path,
        # Retention reads back at once: no hold to wait out.
        {"VelmoraStation": station(memtest_args="--virtual-fault data-bit-stuck=4:0 --hold 0")},
        {"VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-memtest", "1", "-k", "test_memory")
    outcomes = dict(session.outcomes())
    assert list(outcomes) == [f"test_memory[{name}]" for name in
                              ["data-bus", "address-bus", "byte-lanes", "device", "inversions",
                               "patterns", "retention"]], session.output
    assert outcomes["test_memory[data-bus]"] == "failed"
    assert session.cases[0].message == "data-bus: fail: data line D4 stuck at 0"
    # The address lines are sound: only the data line is named.
    assert outcomes["test_memory[address-bus]"] == "passed"


class Sshd:
    """An sshd of the test's own on a loopback port, letting in one key it made."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.key = folder / "user_key"
        self.process: subprocess.Popen | None = None

    def start(self) -> str:
        """Empty once sshd accepts connections; else why it could not be started."""
        sshd, keygen = shutil.which("sshd", path="/usr/sbin:/usr/bin"), shutil.which("ssh-keygen")
        if not sshd or not keygen or not shutil.which("ssh"):
            return "openssh-server and openssh-client are not installed"
        for name in ("host_key", "user_key"):
            subprocess.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f",
                            str(self.folder / name)], check=True)
        authorized = self.folder / "authorized_keys"
        authorized.write_text((self.folder / "user_key.pub").read_text())
        authorized.chmod(0o600)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        config = self.folder / "sshd_config"
        config.write_text("\n".join([
            f"Port {self.port}", "ListenAddress 127.0.0.1",
            f"HostKey {self.folder / 'host_key'}", f"AuthorizedKeysFile {authorized}",
            f"PidFile {self.folder / 'sshd.pid'}", "PasswordAuthentication no",
            "KbdInteractiveAuthentication no", "UsePAM no", "StrictModes no",
            "PermitRootLogin prohibit-password", ""]))
        if os.geteuid() == 0 and not Path("/run/sshd").is_dir():
            # sshd's privilege separation folder, which its service would make at boot.
            Path("/run/sshd").mkdir(mode=0o755)
        self.process = subprocess.Popen([sshd, "-D", "-e", "-f", str(config)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return f"sshd ended at start: {self.process.stdout.read().strip()}"
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return ""
            except OSError:
                time.sleep(0.1)
        return "sshd did not listen within 20 s"

    def stop(self) -> str:
        """Stops it; what it logged."""
        if not self.process:
            return ""
        if self.process.poll() is None:
            self.process.terminate()
        log, _ = self.process.communicate(timeout=10)
        return log


@pytest.fixture
def sshd(tmp_path: Path):
    server = Sshd(tmp_path)
    try:
        if reason := server.start():
            pytest.skip(f"no sshd of our own on loopback: {reason}")
        yield server
    finally:
        server.stop()


@pytest.mark.realtime
def test_the_driver_runs_on_the_station_host_through_labgrids_ssh(sshd: Sshd,
                                                                   tmp_path: Path) -> None:
    env = write_env(
        tmp_path,
        {"NetworkService": {"address": "127.0.0.1", "port": sshd.port,
                            "username": getpass.getuser()},
         "VelmoraStation": station(args="--virtual-fault line-adds", station="remote-1")},
        {"SSHDriver": {"keyfile": str(sshd.key)}, "VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-tests", "led,serial")
    assert session.outcomes() == [
        ("test_stage[LED]", "passed"),
        *[(f"test_stage[{name}]", "failed") for name in SERIAL]], session.output
    assert all("257 of 256 bytes came back" in case.message for case in session.cases[1:])
    # The lines came when the run ended; each case still has its stage's own time.
    assert all(case.seconds > 0 for case in session.cases[1:])
    assert session.properties["VELMORA_STATION"] == "remote-1"
    assert "Accepted publickey" in sshd.stop(), "the run did not go through our sshd"


def stand_in_program(folder: Path, lines: list[str], stderr: str, status: int) -> str:
    """A VelmoraTestApp that lists the real tests, then prints LINES and ends with STATUS."""
    program = folder / "VelmoraTestApp"
    printed = "\n".join(f"echo '{line}'" for line in lines)
    program.write_text(f"""#!/bin/sh
[ "$1" = --list-tests ] && exec {os.environ['VELMORA_TEST_APP']} "$@"
{printed}
echo '{stderr}' >&2
exit {status}
""")
    program.chmod(0o755)
    return str(program)


LED_PASSED = '{"test":"LED","verdict":"pass","duration_s":0.0}'


# Ends the program's lines alone cannot tell a case: the session fails in its words.
@pytest.mark.parametrize("lines, stderr, words", [
    ([LED_PASSED], "VelmoraTestApp: the JUnit report was not written",
     "ended with exit status 1: VelmoraTestApp: the JUnit report was not written"),
    ([LED_PASSED, '{"test":"After the last test","verdict":"cut short","duration_s":0.0,'
                  '"reason":"the board close failed with error 5"}'], "",
     "ended with exit status 1: After the last test: cut short: the board close failed"),
], ids=["stderr", "a-line-past-the-list"])
def test_a_run_that_ends_badly_with_every_case_passed_fails_the_session(
        tmp_path: Path, lines: list[str], stderr: str, words: str) -> None:
    program = stand_in_program(tmp_path, lines, stderr, 1)
    env = write_env(tmp_path, {"VelmoraStation": station(program=program)},
                    {"VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-tests", "led")
    assert session.outcomes() == [("test_stage[LED]", "passed")]
    assert session.status == 1, session.output
    assert words in session.output


def test_lines_of_tests_not_reached_are_skipped_cases(tmp_path: Path) -> None:
    # As a run cut short prints them: each test it did not reach has a "not run" line.
    program = stand_in_program(tmp_path, [
        '{"test":"LED","verdict":"cut short","duration_s":0.5,"reason":"ended by SIGTERM"}',
        '{"test":"Display","verdict":"not run","duration_s":0.0,"reason":"ended by SIGTERM"}',
        '{"summary":{"ending":"ended by SIGTERM","exit_status":143}}'], "", 143)
    env = write_env(tmp_path, {"VelmoraStation": station(program=program)},
                    {"VelmoraStationDriver": {}})
    session = run_session(tmp_path, env, "--velmora-tests", "led,display")
    assert session.outcomes() == [("test_stage[LED]", "failed"),
                                  ("test_stage[Display]", "skipped")], session.output
    assert session.cases[0].message == "LED: cut short: ended by SIGTERM"
    assert session.cases[1].message == "Display: not run: ended by SIGTERM (exit status 143)"


def test_a_no_board_record_is_the_runs_reason_not_a_stage() -> None:
    run = StationRun(["VelmoraTestApp"], finished=([
        '{"test":"LED","verdict":"not_run","ending":"no_board","reason":"the card is not in the PC"}',
        '{"summary":{"ending":"the board did not open, so nothing was tested","exit_status":3}}'],
        ["Message from Velmora board driver: No Velmora board was found in this PC."], 3))
    failure = run.failure()
    assert run.results == []
    assert isinstance(failure, NoBoard) and failure.exit_status == 3
    assert failure.reason == ("the board did not open, so nothing was tested: the card is not in "
                              "the PC: Message from Velmora board driver: No Velmora board was "
                              "found in this PC.")
