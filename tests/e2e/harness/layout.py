"""Where the controls of Quorvel's windows are, as a technician sees them.

Positions are (left, top, width, height) in pixels from the top-left corner of
a window's client area, which begins below its menu bar; the X window the
program creates for a form holds the menu bar and the client area, the window
manager's frame lies outside it.
"""

MENU_BAR_HEIGHT = 19  # classic menu bar at 96 dpi, as the program draws it

MAIN_TITLE = "Quorvel Version 3.0 for Tessik"
MAIN_OUTER = (474, 471)      # frame, title bar and menu bar included
MAIN_PLACE = (605, 242)      # outer top-left corner on the screen
MAIN = {
    "Edit1": (80, 9, 57, 21),
    "Send": (136, 8, 89, 25),
    "Edit2": (80, 41, 57, 21),
    "Button1": (136, 40, 89, 25),
    "RadioGroup1": (80, 80, 129, 89),
    "RadioGroup2": (224, 80, 145, 89),
    "CheckBox1": (80, 176, 201, 17),
    "Edit3": (80, 201, 57, 21),
    "Edit4": (176, 201, 57, 21),
    "Button3": (248, 200, 161, 25),
    "Button2": (24, 264, 233, 25),
    "Label2": (32, 376, 369, 25),
}
MAIN_RADIO_ITEMS = {"RadioGroup1": 3, "RadioGroup2": 2}

WAIT_TITLE = "Wait..."
WAIT_CLIENT = (284, 74)

COMSETUP_TITLE = "Comport Setup"
COMSETUP_CLIENT = (241, 256)
COMSETUP = {
    "RadioGroup1": (24, 40, 97, 185),
    "BitBtn1": (144, 48, 81, 25),
    "BitBtn2": (144, 88, 81, 25),
}
COMSETUP_RADIO_ITEMS = {"RadioGroup1": 8}

ALARMS_TITLE = "Alarm Settings"
ALARMS_OUTER = (269, 303)
ALARMS = {
    "Button1": (16, 208, 81, 25),
    "RadioGroup1": (24, 48, 145, 137),
    "RadioGroup2": (168, 48, 73, 137),
}
ALARMS_RADIO_ITEMS = {"RadioGroup1": 6, "RadioGroup2": 2}

ALARMHELP_TITLE = "Alarm Help"
ALARMHELP_CLIENT = (642, 604)

HELP_TITLE = "Help"
HELP_CLIENT = (745, 669)

RADIO_CAPTION = 14  # the group's caption line, above the items


def centre(box):
    left, top, width, height = box
    return left + width // 2, top + height // 2


def radio_item(box, count, index):
    """A point on the caption of item `index` of a radio group: the items
    share the height below the caption evenly, in one column."""
    left, top, width, height = box
    share = (height - RADIO_CAPTION) / count
    return left + 24, int(top + RADIO_CAPTION + share * (index + 0.5))
