"""The LAVA glue: the converter against a stand-in lava-test-case that signals each case as
LAVA's own script does, and the job and test definition against the dispatcher's schema."""

from __future__ import annotations

import os
import re
import signal
import subprocess
from pathlib import Path

import pytest
import yaml

LAVA_DIR = Path(os.environ["VELMORA_LAVA_DIR"])
CONVERTER = LAVA_DIR / "velmora-lava-cases"
TEST_APP = os.environ["VELMORA_TEST_APP"]
MEMPROBE = os.environ["VELMORA_MEMPROBE"]

# As LAVA's lava-test-case signals a case: RESULT, then UNITS and MEASUREMENT when given.
STAND_IN = r"""#!/bin/sh
id="$1"; shift
[ -n "$id" ] || { echo "Usage: lava-test-case TEST_CASE_ID --result RESULT" >&2; exit 1; }
data=""
while [ $# -gt 0 ]; do
    case "$1" in
        --result) data="$data RESULT=$2"; shift 2 ;;
        --units) units=" UNITS=$2"; shift 2 ;;
        --measurement) measurement=" MEASUREMENT=$2"; shift 2 ;;
        *) echo "lava-test-case: unknown argument $1" >&2; exit 1 ;;
    esac
done
echo "<LAVA_SIGNAL_TESTCASE TEST_CASE_ID=$id$data$units$measurement>"
"""
SIGNAL = re.compile(r"<LAVA_SIGNAL_TESTCASE TEST_CASE_ID=(\S+) RESULT=(pass|fail|skip)"
                    r"(?: UNITS=(\S+))?(?: MEASUREMENT=(\S+))?>")


@pytest.fixture
def shell_env(tmp_path: Path) -> dict[str, str]:
    """A test shell's environment: lava-test-case on PATH, the programs of this build."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    stand_in = bin_dir / "lava-test-case"
    stand_in.write_text(STAND_IN)
    stand_in.chmod(0o755)
    return {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}",
            "VELMORA_TEST_APP": TEST_APP, "VELMORA_MEMPROBE": MEMPROBE}


def cases(output: str) -> list[tuple[str, str, str, str]]:
    return [m.groups(default="") for m in SIGNAL.finditer(output)]


@pytest.mark.parametrize("arguments, status, expected, words", [
    pytest.param(
        ["led,display"], 0,
        [("led", "pass", "s"), ("display", "pass", "s"), ("exit-status", "pass", "status")], [],
        marks=pytest.mark.realtime),
    pytest.param(
        ["led,serial", "--", "--virtual-fault", "line-adds"], 1,
        [("led", "pass", "s"), ("serial-9600", "fail", "s"), ("serial-28800", "fail", "s"),
         ("serial-115200", "fail", "s"), ("exit-status", "fail", "status")],
        ["serial-9600: fail: 257 of 256 bytes came back"], marks=pytest.mark.realtime),
    (["led,led", "--", "--virtual-fault", "led-stuck"], 1,
     [("led", "fail", "s"), ("led-2", "fail", "s"), ("exit-status", "fail", "status")],
     ["led: fail: asked for lit, read back dark"]),
    (["led,serial", "--", "--virtual-fault", "pull-board-after=0"], 3,
     [("led", "skip", ""), ("serial-9600", "skip", ""), ("serial-28800", "skip", ""),
      ("serial-115200", "skip", ""), ("exit-status", "fail", "status")],
     ["the board did not open", "exit status 3"]),
    (["--memtest", "1", "device,data-bus", "--", "--virtual-fault", "data-bit-stuck=4:0"], 1,
     [("data-bus", "fail", "s"), ("device", "fail", "s"), ("exit-status", "fail", "status")],
     ["data-bus: fail: data line D4 stuck at 0"]),
], ids=["pass", "serial-fails", "repeated-name", "no-board", "memory"])
def test_one_case_per_stage_and_one_for_the_exit_status(shell_env, arguments, status, expected,
                                                        words) -> None:
    done = subprocess.run([str(CONVERTER), *arguments], env=shell_env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == status, done.stdout + done.stderr
    signalled = cases(done.stdout)
    assert [(name, result, units) for name, result, units, _ in signalled] == expected, done.stdout
    for name, result, units, measurement in signalled:
        assert re.fullmatch(r"[a-z0-9-]+", name)
        if units == "s":
            assert float(measurement) >= 0
    assert signalled[-1][3] == str(status)
    for word in words:
        assert word in done.stdout, done.stdout


def test_a_signal_mid_run_cuts_the_stage_short_and_skips_the_rest(shell_env) -> None:
    converter = subprocess.Popen([str(CONVERTER), "led,display,led"], env=shell_env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert converter.stdout is not None
    seen = ""
    # The display test runs 16 s: the signal comes once the first LED case is in.
    for line in converter.stdout:
        seen += line
        if "TEST_CASE_ID=led " in line:
            converter.send_signal(signal.SIGTERM)
            break
    rest, _ = converter.communicate(timeout=60)
    seen += rest
    assert converter.returncode == 128 + signal.SIGTERM, seen
    # The signal comes after the LED case, as the display test starts or just before it: the
    # display is cut short, or, once the signal is in, never started; nothing after it runs.
    started = "display: cut short" in seen
    assert started or "display: not run: ended by SIGTERM" in seen, seen
    assert [(name, result) for name, result, _, _ in cases(seen)] == [
        ("led", "pass"), ("display", "fail" if started else "skip"), ("led-2", "skip"),
        ("exit-status", "fail")], seen


def test_without_lava_test_case_it_says_so(tmp_path: Path) -> None:
    env = {**os.environ, "PATH": str(tmp_path), "VELMORA_TEST_APP": TEST_APP}
    done = subprocess.run(["/usr/bin/python3", str(CONVERTER), "led"], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert "no lava-test-case on PATH" in done.stderr


def test_an_unknown_test_is_refused_before_anything_runs(shell_env) -> None:
    done = subprocess.run([str(CONVERTER), "led,button"], env=shell_env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode != 0
    assert '"button" is not a test' in done.stderr
    assert cases(done.stdout) == []


def schemas():
    """lava-dispatcher's job schema lives in lava-common (python3-voluptuous, python3-yaml),
    which installs without the dispatcher's own tree (libguestfs, bpfcc, kernel headers)."""
    try:
        from lava_common import schemas as lava_schemas
        from lava_common.schemas.test import testdef
    except ImportError as error:
        pytest.skip(f"LAVA's schema is not installed (Debian's lava-common): {error}")
    return lava_schemas, testdef


def test_the_job_is_valid_for_the_dispatcher() -> None:
    lava_schemas, testdef = schemas()
    job = yaml.safe_load((LAVA_DIR / "velmora-station-job.yaml").read_text())
    lava_schemas.validate(job, strict=True)
    assert job["device_type"] == "ssh"
    deploy, boot, test = (next(iter(action.values())) for action in job["actions"])
    assert (deploy["to"], boot["method"], boot["connection"]) == ("ssh", "ssh", "ssh")
    for definition in test["definitions"]:
        testdef.validate(definition["repository"])
        assert all("velmora-lava-cases" in step for step in definition["repository"]["run"]["steps"])
    # The validator is the real one: a job it must refuse is refused.
    del job["actions"][1]["boot"]["connection"]
    with pytest.raises(Exception, match="connection"):
        lava_schemas.validate(job, strict=True)


def test_the_test_definition_is_valid() -> None:
    _, testdef = schemas()
    definition = yaml.safe_load((LAVA_DIR / "velmora-bench.yaml").read_text())
    testdef.validate(definition)
    assert set(definition["params"]) >= {"TESTS", "ARGS"}


@pytest.mark.parametrize("lines, status, expected", [
    # Each test a signal kept from starting has a "not run" line of its own.
    (['{"test":"LED","verdict":"cut short","duration_s":0.5,"reason":"ended by SIGTERM"}',
      '{"test":"Display","verdict":"not run","duration_s":0.0,"reason":"ended by SIGTERM"}'],
     143, [("led", "fail"), ("display", "skip"), ("exit-status", "fail")]),
    # A record saying that nothing could be tested is the run's ending, not a stage.
    (['{"test":"LED","verdict":"not_run","ending":"no_board","reason":"the card is not in the PC"}'],
     3, [("led", "skip"), ("display", "skip"), ("exit-status", "fail")]),
], ids=["not-run-lines", "no-board-record"])
def test_lines_of_tests_not_run(shell_env, tmp_path: Path, lines, status, expected) -> None:
    program = tmp_path / "VelmoraTestApp"
    printed = "\n".join(f"echo '{line}'" for line in lines)
    program.write_text(f"""#!/bin/sh
[ "$1" = --list-tests ] && exec {TEST_APP} "$@"
{printed}
exit {status}
""")
    program.chmod(0o755)
    done = subprocess.run([str(CONVERTER), "--program", str(program), "led,display"],
                          env=shell_env, capture_output=True, text=True, timeout=60)
    assert done.returncode == status, done.stdout + done.stderr
    assert [(name, result) for name, result, _, _ in cases(done.stdout)] == expected, done.stdout
