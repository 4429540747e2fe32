"""The mark of the cases that wait on the system clock: CTest runs them apart, labelled
realtime, and the rest of each file in the quick suite."""


def pytest_configure(config) -> None:
    config.addinivalue_line(
        "markers", "realtime: runs a program whose tests wait seconds on the system clock")
