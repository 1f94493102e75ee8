@echo off
rem Ein Lauf von zeitsync, wie ihn die Aufgabe "zeitsync" der Aufgabenplanung startet
rem (zeitsync-aufgabe.xml). Liegt neben zeitsync.exe; FirmenID und Schalter hier anpassen.
rem Das Passwort beim Dienst steht in der Datei, die ZEITSYNC_PASSWORD_FILE nennt (nur das
rem Dienstkonto darf sie lesen); Protokoll und Zusammenfassung liegen in %ProgramData%\zeitsync.
rem Fehlt dieses Verzeichnis, legt der Lauf es an: nur fuer System, Administratoren und das
rem Konto, unter dem er laeuft. Lassen sich die Rechte nicht so setzen, entfernt er es wieder
rem und endet mit 3, ohne etwas zu tun.
rem Der Exit-Code von zeitsync.exe wird das Ergebnis der Aufgabe (siehe LIESMICH.txt);
rem 75 heisst: ein Fehler, der von selbst vergehen kann, der naechste Lauf versucht es erneut.
setlocal
set "DATEN=%ProgramData%\zeitsync"
if exist "%DATEN%\" goto lauf
mkdir "%DATEN%"
if errorlevel 1 exit /b 3
icacls "%DATEN%" /inheritance:r /grant:r "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" "%USERDOMAIN%\%USERNAME%:(OI)(CI)M" >nul
if errorlevel 1 goto rechte

:lauf
set "ZEITSYNC_PASSWORD_FILE=%DATEN%\passwort.txt"
"%~dp0zeitsync.exe" -s -g -z -fid 17 --log "%DATEN%\zeitsync.log" -summary "%DATEN%\summary.json"
exit /b %ERRORLEVEL%

:rechte
echo zeitsync-lauf.cmd: die Rechte von %DATEN% lassen sich nicht setzen; Verzeichnis entfernt
rmdir "%DATEN%"
exit /b 3
