"""A Velmora bench station as a labgrid place: its resource and its driver.

Importing the package registers both with labgrid, so an environment file names them after
``imports: [velmora_labgrid]``.
"""

from .driver import VelmoraStationDriver
from .resource import VelmoraStation
from .runs import NoBoard, StageResult, StationFailure, StationRun

__all__ = [
    "NoBoard",
    "StageResult",
    "StationFailure",
    "StationRun",
    "VelmoraStation",
    "VelmoraStationDriver",
]
