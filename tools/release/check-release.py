#!/usr/bin/env python3
"""Packages the given zeitsync.exe with tools/windows-release.sh and checks the zip: its name
with the version and its SHA-256 file, the files of a Windows install, their encodings and
line ends, a task that the schtasks line in LIESMICH.txt describes alike, copy steps that put
every file the task and the schtasks lines read where they read it, and a guide that names
what the install and the manual name.

Usage: check-release.py ZEITSYNC_EXE
Exit code 0 when the zip is sound; otherwise every finding on standard error and 1.
"""
import hashlib
import ntpath
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.dom.minidom
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXPECTED = {"zeitsync.exe", "firmen.ini", "zeitsync-lauf.cmd", "zeitsync-aufgabe.xml",
            "LIESMICH.txt"}
TASK_NS = "http://schemas.microsoft.com/windows/2004/02/mit/task"
DAYS = {"Monday": "MO", "Tuesday": "TU", "Wednesday": "WE", "Thursday": "TH",
        "Friday": "FR", "Saturday": "SA", "Sunday": "SU"}

findings = []


def check(condition, message):
    if not condition:
        findings.append(message)
    return condition


def texts(dom, name):
    return [n.firstChild.data.strip() for n in dom.getElementsByTagNameNS(TASK_NS, name)
            if n.firstChild is not None]


def crlf_only(name, data):
    check(re.search(rb"(?<!\r)\n", data) is None, f"{name}: a line ends without CR LF")


def check_task(xml_bytes, guide):
    check(xml_bytes.startswith(b"\xff\xfe"), "zeitsync-aufgabe.xml: not UTF-16 LE with BOM")
    dom = xml.dom.minidom.parseString(xml_bytes)
    interval, = texts(dom, "Interval")
    duration, = texts(dom, "Duration")
    start, = texts(dom, "StartBoundary")
    command, = texts(dom, "Command")
    days = [DAYS[n.localName] for n in dom.getElementsByTagNameNS(TASK_NS, "DaysOfWeek")[0]
            .childNodes if n.nodeType == n.ELEMENT_NODE]
    check(texts(dom, "LogonType") == ["Password"], "the task does not run as an account")
    check(texts(dom, "ExecutionTimeLimit") != [], "the task has no time limit")
    check(command.strip('"').endswith("\\zeitsync-lauf.cmd"), f"the task runs {command}")

    line = next((l for l in guide.splitlines()
                 if "schtasks /Create" in l and "/SC WEEKLY" in l), None)
    if not check(line is not None, "LIESMICH.txt: no schtasks /Create line with /SC WEEKLY"):
        return
    switches = dict(re.findall(r"/(D|ST|RI|DU) (\S+)", line))
    minutes = re.fullmatch(r"PT(\d+)M", interval)
    hours = re.fullmatch(r"PT(\d+)H", duration)
    check(minutes and switches.get("RI") == minutes.group(1),
          f"schtasks /RI {switches.get('RI')} but the task repeats every {interval}")
    check(hours and switches.get("DU") == f"{int(hours.group(1)):02d}:00",
          f"schtasks /DU {switches.get('DU')} but the task repeats for {duration}")
    check(switches.get("ST") == start[11:16],
          f"schtasks /ST {switches.get('ST')} but the task starts at {start}")
    check(switches.get("D") == ",".join(days),
          f"schtasks /D {switches.get('D')} but the task runs on {days}")
    check(command.strip('"') in line, "the schtasks line runs another command than the task")
    check_copy_step(guide, ntpath.dirname(command.strip('"')))


def check_copy_step(guide, program_dir):
    """The files the task runs and the file schtasks /XML reads are copied where they are read."""
    copy = next((l.strip() for l in guide.splitlines() if l.strip().startswith("robocopy ")), None)
    if not check(copy is not None, "LIESMICH.txt: no robocopy line that copies the files"):
        return
    target, = re.findall(r'^robocopy \S+ "([^"]+)"', copy) or [None]
    check(target == program_dir, f"LIESMICH.txt copies to {target}, the task runs from {program_dir}")
    copied = set(copy.split()[3:]) if target else set()
    xml_line = next((l for l in guide.splitlines() if "schtasks /Create /XML" in l), "")
    xml_path, = re.findall(r'/XML "([^"]+)"', xml_line) or [""]
    check(ntpath.dirname(xml_path) == program_dir and ntpath.basename(xml_path) in copied,
          f"schtasks reads {xml_path!r}, which the guide does not copy there")
    for name in EXPECTED - {"LIESMICH.txt"}:
        check(name in copied, f"LIESMICH.txt does not copy {name} to {program_dir}")


def check_run_script(script, guide):
    for needed in (r'set "DATEN=%ProgramData%\zeitsync"',
                   r'set "ZEITSYNC_PASSWORD_FILE=%DATEN%\passwort.txt"',
                   r'--log "%DATEN%\zeitsync.log"', r'-summary "%DATEN%\summary.json"',
                   r'"%~dp0zeitsync.exe"', "exit /b %ERRORLEVEL%",
                   # A missing folder is made, private to the system, the administrators and the
                   # running account, so that the run can leave its log and summary there.
                   r'if exist "%DATEN%\" goto', r'mkdir "%DATEN%"',
                   r'icacls "%DATEN%" /inheritance:r /grant:r'):
        check(needed in script, f"zeitsync-lauf.cmd lacks {needed}")
    for name in ("passwort.txt", "zeitsync.log", "summary.json"):
        check(name in guide, f"LIESMICH.txt does not say where {name} is")


def check_guide(guide):
    manual = (ROOT / "docs/zeitsync.1.txt").read_text(encoding="utf-8")
    section = manual.split("= EXIT-STATUS")[1].split("\n= ")[0]
    codes = re.findall(r"^([\d, ]+) ::", section, re.M)
    for code in ",".join(codes).split(","):
        check(re.search(rf"^\s*{code.strip()}\s", guide, re.M),
              f"LIESMICH.txt does not explain exit code {code.strip()}")
    for word in sorted(EXPECTED) + ["fbclient.dll", "engine12.dll", "-check", "-dry",
                                    "ZEITSYNC_PASSWORD_FILE", "%ProgramData%\\zeitsync"]:
        check(word in guide, f"LIESMICH.txt does not mention {word}")


def version():
    return re.match(r"zeitsync \(([^)]*)\)",
                    (ROOT / "debian/changelog").read_text(encoding="utf-8")).group(1)


def check_zip_name(zip_path):
    """The zip is named with the version, and a SHA-256 file as sha256sum -c reads it is beside."""
    zip_path = pathlib.Path(zip_path)
    expected = f"zeitsync-windows-x64-{version()}.zip"
    check(zip_path.name == expected, f"the zip is {zip_path.name}, not {expected}")
    sums = zip_path.with_name(zip_path.name + ".sha256")
    if not check(sums.is_file(), f"no {sums.name} beside the zip"):
        return
    digest = hashlib.sha256(zip_path.read_bytes()).hexdigest()
    check(sums.read_text(encoding="ascii") == f"{digest}  {zip_path.name}\n",
          f"{sums.name} does not hold the zip's SHA-256 sum {digest}")


def check_executable(exe):
    check(exe.startswith(b"MZ"), "zeitsync.exe is no Windows executable")
    version_text = version()
    check(("ProductVersion\0" + version_text).encode("utf-16-le") in exe,
          f"zeitsync.exe has no ProductVersion {version_text} in its file properties")


def main():
    with tempfile.TemporaryDirectory() as out:
        made = subprocess.run(["bash", str(ROOT / "tools/windows-release.sh"), "--exe",
                               sys.argv[1], out], check=True, capture_output=True, text=True)
        zip_path = made.stdout.strip().splitlines()[-1]
        check_zip_name(zip_path)
        with zipfile.ZipFile(zip_path) as z:
            names = set(z.namelist())
            check(names == EXPECTED, f"the zip holds {sorted(names)}, not {sorted(EXPECTED)}")
            files = {n: z.read(n) for n in names & EXPECTED}
    for name in ("firmen.ini", "zeitsync-lauf.cmd", "LIESMICH.txt"):
        crlf_only(name, files[name])
    crlf_only("zeitsync-aufgabe.xml", files["zeitsync-aufgabe.xml"].decode("utf-16").encode())
    check(files["LIESMICH.txt"].startswith(b"\xef\xbb\xbf"), "LIESMICH.txt: no UTF-8 BOM")
    guide = files["LIESMICH.txt"].decode("utf-8-sig").replace("\r\n", "\n")
    script = files["zeitsync-lauf.cmd"].decode("ascii").replace("\r\n", "\n")
    check_task(files["zeitsync-aufgabe.xml"], guide)
    check_run_script(script, guide)
    check_guide(guide)
    check_executable(files["zeitsync.exe"])
    for finding in findings:
        print(finding, file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
