"""The bench station as a labgrid resource: where its programs are and what they test."""

import attr

from labgrid.factory import target_factory
from labgrid.resource.common import Resource

_text = attr.validators.instance_of(str)


@target_factory.reg_resource
@attr.s(eq=False)
class VelmoraStation(Resource):
    """A station PC with a Velmora card, or the virtual board where no card is named.

    Every parameter is a string, so the resource can be exported as it is (an exporter takes
    no lists, and keeps the key ``extra`` for itself): several serial ports are two
    parameters, and further arguments are one string, split as a shell would split it.

    Args:
        program: VelmoraTestApp, by name on PATH or by its path on the station.
        memprobe: MemProbe, likewise.
        pci: the card's PCI address (DDDD:BB:DD.F) or sysfs folder; empty: the virtual board.
        board_map: the card's register map (needed with pci by VelmoraTestApp).
        com1, com2: the serial devices of the panel's COM1 and COM2; empty: none named.
        station: the station's name in the lines, the records and the report.
        board_serial: the board's serial number, likewise.
        args: further arguments of VelmoraTestApp, as one string.
        memtest_args: further arguments of MemProbe --memtest, as one string.
    """

    program = attr.ib(default="VelmoraTestApp", validator=_text)
    memprobe = attr.ib(default="MemProbe", validator=_text)
    pci = attr.ib(default="", validator=_text)
    board_map = attr.ib(default="", validator=_text)
    com1 = attr.ib(default="", validator=_text)
    com2 = attr.ib(default="", validator=_text)
    station = attr.ib(default="", validator=_text)
    board_serial = attr.ib(default="", validator=_text)
    args = attr.ib(default="", validator=_text)
    memtest_args = attr.ib(default="", validator=_text)
