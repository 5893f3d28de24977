<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../MainWindow.cpp" line="251"/>
        <source>Type to send; Shift+Insert or a right click pastes</source>
        <translation>Kucajte tekst za predaju; Shift+Insert ili desni klik lepi tekst</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="397"/>
        <source>%1 keys the simulated port</source>
        <translation>%1 tastuje simulirani port</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="399"/>
        <source>%1 keys the simulated port: %2 is not available</source>
        <translation>%1 tastuje simulirani port: %2 nije dostupan</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <location filename="../Program.cpp" line="20"/>
        <source>settings file:</source>
        <translation>datoteka podešavanja:</translation>
    </message>
</context>
</TS>
