# The suite's helpers under one name, for the benchmark report: see checks, desktop, program, screen and sound.
from checks import Behind, Failure, check, say, wait_until  # noqa: F401
from desktop import SCREEN, Desktop, on_desktops  # noqa: F401
from screen import Sprite, View, Window  # noqa: F401
from sound import RATE  # noqa: F401
