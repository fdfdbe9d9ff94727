@ECHO OFF
REM A batch job around KESTAV1 and KESTAV0, for cmd on Windows.
REM Run it in the folder that holds the scan file FLISTABC.WRK, with
REM KESTAV1.EXE, KESTAV0.EXE and KESTAVSHOW.EXE in that folder or on PATH.
REM It ends with 0 when the list and the entry are written, 1 otherwise.
REM
REM IF ERRORLEVEL n is true for n or more, so the statuses are tested from
REM the highest down: 100 to 255 are counts of paths, 99 is a fatal error
REM (or a count of exactly 99), 1 to 98 are counts, 0 is no match.

KESTAV1 ABC 2>KESTAV1.ERR
IF ERRORLEVEL 100 GOTO LISTED
IF ERRORLEVEL 99 GOTO STATUS99
IF ERRORLEVEL 1 GOTO LISTED
ECHO No GIF paths: the list file is as it was.
GOTO ENTRY

:STATUS99
REM A fatal error always writes its report on standard error; a run that
REM listed exactly 99 paths writes nothing there.
FOR %%F IN (KESTAV1.ERR) DO IF %%~zF GTR 0 GOTO FAILED
:LISTED
ECHO KESTAV1 listed these GIF paths in KESTAVL.ABC:
KESTAVSHOW ABC
IF ERRORLEVEL 1 GOTO NOSHOW

:ENTRY
KESTAV0 XYZ done 2>KESTAV0.ERR
IF ERRORLEVEL 99 GOTO FAILED0
ECHO KESTAV0 wrote its entry in KESTAVL.XYZ.
DEL KESTAV1.ERR KESTAV0.ERR
EXIT /B 0

:FAILED0
TYPE KESTAV0.ERR
ECHO KESTAV0 failed.
EXIT /B 1

:NOSHOW
ECHO KESTAVSHOW could not show KESTAVL.ABC.
EXIT /B 1

:FAILED
TYPE KESTAV1.ERR
ECHO KESTAV1 failed: do not use KESTAVL.ABC.
EXIT /B 1
