"""Checks the syntax of udev rules files as udev reads them: each rule is comma-separated
KEY[{attribute}] OPERATOR "value" pairs, match keys with == or !=, assignment keys with =, += , -= or :=.
Prints each faulty line and exits 1 when there is one."""
import re
import sys

MATCH_KEYS = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "NAME", "SYMLINK", "SUBSYSTEM", "SUBSYSTEMS",
              "DRIVER", "DRIVERS", "TAG", "TAGS", "TEST", "PROGRAM", "RESULT", "ATTR", "ATTRS", "ENV",
              "SYSCTL", "CONST"}
ASSIGN_KEYS = {"NAME", "SYMLINK", "OWNER", "GROUP", "MODE", "TAG", "ATTR", "ENV", "SYSCTL", "RUN",
               "LABEL", "GOTO", "IMPORT", "OPTIONS", "SECLABEL", "RUN"}
WITH_ATTRIBUTE = {"ATTR", "ATTRS", "ENV", "SYSCTL", "TEST", "RUN", "IMPORT", "SECLABEL", "CONST"}
PAIR = re.compile(r'\s*([A-Z]+)(\{[^}]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*(,|$)')


def check_line(line):
    at = 0
    count = 0
    while at < len(line):
        match = PAIR.match(line, at)
        if not match:
            return "cannot read from column %d" % (at + 1)
        key, attribute, operator, _, _ = match.groups()
        if attribute and key not in WITH_ATTRIBUTE:
            return "%s takes no {attribute}" % key
        if key in WITH_ATTRIBUTE - {"TEST", "RUN", "IMPORT"} and not attribute:
            return "%s needs an {attribute}" % key
        if operator in ("==", "!=") and key not in MATCH_KEYS:
            return "%s is not a match key" % key
        if operator not in ("==", "!=") and key not in ASSIGN_KEYS:
            return "%s cannot be assigned" % key
        at = match.end()
        count += 1
    return None if count else "no key"


def main(paths):
    faults = 0
    for path in paths:
        with open(path, encoding="utf-8") as rules:
            for number, line in enumerate(rules, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                problem = check_line(text)
                if problem:
                    faults += 1
                    print("%s:%d: %s: %s" % (path, number, problem, text))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
