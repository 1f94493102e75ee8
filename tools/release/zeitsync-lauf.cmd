@echo off
rem Ein Lauf von zeitsync, wie ihn die Aufgabe "zeitsync" der Aufgabenplanung startet
rem (zeitsync-aufgabe.xml). Liegt neben zeitsync.exe; FirmenID und Schalter hier anpassen.
rem Das Passwort beim Dienst steht in der Datei, die ZEITSYNC_PASSWORD_FILE nennt (nur das
rem Dienstkonto darf sie lesen); Protokoll und Zusammenfassung liegen in %ProgramData%\zeitsync.
rem Der Exit-Code von zeitsync.exe wird das Ergebnis der Aufgabe (siehe LIESMICH.txt).
setlocal
set "ZEITSYNC_PASSWORD_FILE=%ProgramData%\zeitsync\passwort.txt"
"%~dp0zeitsync.exe" -s -g -z -fid 17 --log "%ProgramData%\zeitsync\zeitsync.log" -summary "%ProgramData%\zeitsync\summary.json"
exit /b %ERRORLEVEL%
