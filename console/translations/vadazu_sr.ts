<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../CommandLine.cpp" line="76"/>
        <source>vadazu keys a transmitter in Morse code through a parallel or serial port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="81"/>
        <source>Show this help and quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="84"/>
        <source>Show the version and quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="87"/>
        <source>Settings file (default: Paramet.ini beside the program, else in ~/.config/vadazu/).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="90"/>
        <location filename="../CommandLine.cpp" line="98"/>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="93"/>
        <source>Text to send once started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="94"/>
        <source>text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="97"/>
        <source>Text to send once started, from a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="101"/>
        <source>Save the window as a PNG and quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="102"/>
        <source>png</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="105"/>
        <source>Print when the window is shown, and the peak memory at exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="136"/>
        <source>unexpected argument &apos;%1&apos;: every option starts with --</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../MainWindow.cpp" line="272"/>
        <source>Type to send; Shift+Insert or a right click pastes</source>
        <translation>Kucajte tekst za predaju; Shift+Insert ili desni klik lepi tekst</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="431"/>
        <source>%1 keys the simulated port</source>
        <translation>%1 tastuje simulirani port</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="432"/>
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
    <message>
        <location filename="../Program.cpp" line="58"/>
        <source>LPT%1 runs simulated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="69"/>
        <source>LPT%1 runs simulated from now on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="87"/>
        <source>keying thread:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <location filename="../../settings/SettingsWindow.cpp" line="251"/>
        <source>Swap the dot and dash contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsWindow.cpp" line="255"/>
        <source>Weighting: 50 is normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsWindow.cpp" line="262"/>
        <source>PTT hang time after the last paddle element</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsWindow.cpp" line="387"/>
        <source>The speed must be a whole number. Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsWindow.cpp" line="392"/>
        <source>The frequency must be a whole number. Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vadazu</name>
    <message>
        <location filename="../../engine/Keyer.cpp" line="53"/>
        <source>Internal error while keying: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="55"/>
        <source>Internal error while keying.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="66"/>
        <source>The key and PTT lines have been opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="111"/>
        <source>The key line of LPT%1 was closed for more than 2 s: it has been opened and the transmitter switched off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="26"/>
        <source>Only root may use it (its group is root): give it the group %1 with a udev rule, then add your user to that group. vadazu never needs root.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="33"/>
        <source>Add your user to the group %1 (sudo adduser $USER %1), then log out and back in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="42"/>
        <source>The port is not present: check the name in the settings file and load the drivers (sudo modprobe parport_pc ppdev).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="46"/>
        <source>The port is not present: plug the adapter in and check the name in the settings file (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="50"/>
        <source>The PC speaker is not present: load its driver (sudo modprobe pcspkr).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="67"/>
        <source>No hardware answers behind this name: check the name in the settings file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="71"/>
        <source>It is in use by another program: close that program, then start vadazu again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="76"/>
        <source>It is not a device of this kind: check the name in the settings file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="80"/>
        <source>Check the device and the name in the settings file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="89"/>
        <source>the parallel port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="91"/>
        <source>the serial port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="93"/>
        <source>the PC speaker %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="100"/>
        <source>Cannot open %1: %2. %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="107"/>
        <source>The serial port %1 stopped working (%2): the adapter was unplugged or has failed. Check it, then start vadazu again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="112"/>
        <source>The parallel port %1 stopped working (%2): the device was removed or has failed. Check it, then start vadazu again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="119"/>
        <source>The PC speaker %1 stopped working (%2): the device was removed or has failed. Check it, then start vadazu again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/FileRecorder.cpp" line="18"/>
        <source>Cannot open the keying record file %1: %2. Check the path of Zapis in the settings file and that you may write there; vadazu keys without a record.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/FileRecorder.cpp" line="38"/>
        <source>Cannot write the keying record file %1: %2. The record stops here; keying goes on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="26"/>
        <source>keying thread not started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="27"/>
        <source>timer slack 1 ns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="28"/>
        <source>timer slack unchanged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="31"/>
        <source>real-time priority</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="32"/>
        <source>normal priority (no rtprio right)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/ParportDevice.cpp" line="83"/>
        <source>(The kernel shows it held by %1.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PortDevices.cpp" line="65"/>
        <source>The port device &quot;%1&quot; in the settings file names no device file: write it as %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PortDevices.cpp" line="75"/>
        <source>The port device &quot;%1&quot; in the settings file is unknown: use sim, parport:/dev/parportN or serial:/dev/ttyXXX (for example serial:/dev/ttyUSB0).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="35"/>
        <source>The sound card side tone is not available: %1. Check that PulseAudio or PipeWire runs for your user (pactl info) and that an output device is present.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="118"/>
        <location filename="../../platform/PulseTone.cpp" line="121"/>
        <location filename="../../platform/PulseTone.cpp" line="127"/>
        <source>the audio library could not start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="141"/>
        <source>the sound server did not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="171"/>
        <source>the sound server did not open a stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/SignalWatcher.cpp" line="40"/>
        <source>Cannot watch for SIGINT, SIGTERM and SIGHUP: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="23"/>
        <source>The side tone is off; keying is not affected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="56"/>
        <source>No side tone: neither output could be opened. %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="61"/>
        <source>The side-tone output &quot;%1&quot; in the settings file (Ton) is unknown: use soundcard, pcspeaker, off or auto.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="41"/>
        <source>Check the permissions of the file and of its folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="43"/>
        <source>The disk holding it is read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="46"/>
        <source>Free some disk space and save again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="48"/>
        <source>Move that folder out of the way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="51"/>
        <source>Check that its folder exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="110"/>
        <source>Settings not saved: %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="117"/>
        <source>The settings file was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="141"/>
        <source>it cannot be read, and replacing it would lose what it holds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="153"/>
        <location filename="../../settings/SafeFile.cpp" line="214"/>
        <source>it is a symbolic link to a file that does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="164"/>
        <location filename="../../settings/SafeFile.cpp" line="226"/>
        <source>it is a folder, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="166"/>
        <location filename="../../settings/SafeFile.cpp" line="228"/>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="169"/>
        <source>it is too large (%1 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="187"/>
        <source>it is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="217"/>
        <source>cannot follow the symbolic link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="223"/>
        <location filename="../../settings/SafeFile.cpp" line="234"/>
        <source>cannot examine it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="231"/>
        <source>the file is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="243"/>
        <source>cannot create the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="249"/>
        <source>cannot create a new file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="256"/>
        <location filename="../../settings/SafeFile.cpp" line="262"/>
        <source>cannot create a new file in the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="279"/>
        <location filename="../../settings/SafeFile.cpp" line="281"/>
        <location filename="../../settings/SafeFile.cpp" line="283"/>
        <location filename="../../settings/SafeFile.cpp" line="285"/>
        <location filename="../../settings/SafeFile.cpp" line="288"/>
        <location filename="../../settings/SafeFile.cpp" line="290"/>
        <location filename="../../settings/SafeFile.cpp" line="294"/>
        <source>cannot write the new file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="297"/>
        <location filename="../../settings/SafeFile.cpp" line="299"/>
        <source>cannot replace the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="113"/>
        <source>speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="114"/>
        <source>frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="118"/>
        <source>%1 is missing: using %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="124"/>
        <source>%1 is empty: using %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="125"/>
        <source>%1 is &quot;%2&quot;, not a whole number: using %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="131"/>
        <source>%1 is %2, outside %3 to %4: using %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="247"/>
        <source>%1 is &quot;%2&quot;, %3: using %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="262"/>
        <source>not a whole number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="268"/>
        <source>outside %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="278"/>
        <source>not one of single, iambic-a, iambic-b, ultimatic, straight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="287"/>
        <source>not 4-11 or 3-7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="294"/>
        <source>not 0 or 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="298"/>
        <source>one word space (7 units)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="316"/>
        <source>Cannot read the settings file %1: %2. Using speed %3 and frequency %4 Hz, with no messages and no station details. Repair or remove the file, then save the settings from the settings window (Opcije).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="346"/>
        <source>Settings file %1: %2. Set the values in the settings window (Opcije) and save them.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
