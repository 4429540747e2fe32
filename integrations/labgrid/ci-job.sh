# sh ci-job.sh: a CI job that tests the board of whichever Velmora station is free: reserve a place
# tagged board=velmora, acquire it, run the station's pytest file on it, release it.
# The JUnit report has one case per stage. LG_COORDINATOR names the lab's coordinator.
set -u
coordinator="${LG_COORDINATOR:?set LG_COORDINATOR to the coordinator's address}"
here="$(cd "$(dirname "$0")" && pwd)"
out="${CI_ARTIFACTS:-artifacts}"
mkdir -p "$out"

# Prints "export LG_TOKEN=..." once a place is ours; `-p +` names that place from here on.
eval "$(labgrid-client -x "$coordinator" reserve --wait --shell board=velmora)"
export LG_PLACE=+
labgrid-client -x "$coordinator" -p + acquire || exit 1
python3 -m pytest --lg-coordinator "$coordinator" --lg-env "$here/remote.yaml" \
    --junitxml "$out/report.xml" "$here/test_velmora_station.py" \
    --velmora-tests "${VELMORA_TESTS:-led,display,serial}"
status=$?
labgrid-client -x "$coordinator" -p + release
exit "$status"
