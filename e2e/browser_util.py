"""Shared by the tests that drive tavix's record browser: reading the current record number
from the table information window, and leaving the browser and the program."""


def record_number_shown(s):
    """The current record number, as the table information window (F7) shows it."""
    s.send("F7")
    lines = s.wait_for("Record number :")
    line = next(l for l in lines if "Record number :" in l)
    s.send("Enter")
    s.wait_gone("Record number :")
    return int(line.split("Record number :")[1].split()[0].replace(",", ""))


def leave(s, title="DBF:"):
    """Esc out of the browser, Alt-X at the menu; the program's exit code."""
    s.send("Esc")
    s.wait_gone(title)
    s.send("Alt-x")
    return s.exit_code()
