<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr">
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../CommandLine.cpp" line="109"/>
        <source>vadazu keys a transmitter in Morse code through a parallel or serial port.</source>
        <translation>vadazu tastuje predajnik Morzeovom azbukom preko paralelnog ili serijskog porta.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="114"/>
        <source>Show this help and quit.</source>
        <translation>Prikaži ovu pomoć i izađi.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="117"/>
        <source>Show the version and quit.</source>
        <translation>Prikaži verziju i izađi.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="120"/>
        <source>Settings file (default: Paramet.ini beside the program, else in ~/.config/vadazu/).</source>
        <translation>Datoteka podešavanja (podrazumevano: Paramet.ini pored programa, inače u ~/.config/vadazu/).</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="123"/>
        <location filename="../CommandLine.cpp" line="131"/>
        <source>file</source>
        <translation>datoteka</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="126"/>
        <source>Text to send once started.</source>
        <translation>Tekst za predaju posle pokretanja.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="127"/>
        <source>text</source>
        <translation>tekst</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="130"/>
        <source>Text to send once started, from a file.</source>
        <translation>Tekst za predaju posle pokretanja, iz datoteke.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="134"/>
        <source>Save the window as a PNG and quit.</source>
        <translation>Sačuvaj prozor kao PNG i izađi.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="135"/>
        <source>png</source>
        <translation>png</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="138"/>
        <source>Print when the window is shown, and the peak memory at exit.</source>
        <translation>Ispiši kada je prozor prikazan, i najveću zauzetu memoriju na izlasku.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="143"/>
        <source>Logger control port ADDRESS:PORT, instead of the settings file&apos;s; empty for none.</source>
        <translation>Kontrolni port za logger ADRESA:PORT, umesto onog iz datoteke podešavanja; prazno za nijedan.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="146"/>
        <source>address</source>
        <translation>adresa</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="175"/>
        <source>unexpected argument &apos;%1&apos;: every option starts with --</source>
        <translation>neočekivan argument &apos;%1&apos;: svaka opcija počinje sa --</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="55"/>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Nepoznata opcija &apos;%1&apos;.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="56"/>
        <source>Unknown options: %1.</source>
        <translation>Nepoznate opcije: %1.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="57"/>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Nedostaje vrednost posle &apos;%1&apos;.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="59"/>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Neočekivana vrednost posle &apos;%1&apos;.</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="81"/>
        <source>Usage:</source>
        <translation>Upotreba:</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="86"/>
        <source>Options:</source>
        <translation>Opcije:</translation>
    </message>
    <message>
        <location filename="../CommandLine.cpp" line="84"/>
        <source>[options]</source>
        <translation>[opcije]</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../MainWindow.cpp" line="243"/>
        <source>Serial number for {NR} and {CUTNR}; set it in Opcije</source>
        <translation>Serijski broj za {NR} i {CUTNR}; podešava se u Opcijama</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="237"/>
        <source>Type to send; Shift+Insert or a right click pastes</source>
        <translation>Kucajte tekst za predaju; Shift+Insert ili desni klik lepi tekst</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="433"/>
        <source>%1 keys the simulated port</source>
        <translation>%1 tastuje simulirani port</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="434"/>
        <source>%1 keys the simulated port: %2 is not available</source>
        <translation>%1 tastuje simulirani port: %2 nije dostupan</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="242"/>
        <source>PgUp and PgDn change the speed by 1 WPM</source>
        <translation>PgUp i PgDn menjaju brzinu za 1 WPM</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <location filename="../MessageBoxes.cpp" line="13"/>
        <source>OK</source>
        <translation>U redu</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <location filename="../Program.cpp" line="42"/>
        <source>settings file:</source>
        <translation>datoteka podešavanja:</translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="147"/>
        <source>LPT%1 runs simulated.</source>
        <translation>LPT%1 radi simulirano.</translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="159"/>
        <source>LPT%1 runs simulated until the device is back.</source>
        <translation>LPT%1 radi simulirano dok se uređaj ne vrati.</translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="209"/>
        <source>keying thread:</source>
        <translation>nit tastovanja:</translation>
    </message>
    <message>
        <location filename="../Program.cpp" line="28"/>
        <source>No side tone: the settings file turns it off (Ton=off).</source>
        <translation>Nema tona: datoteka podešavanja ga isključuje (Ton=off).</translation>
    </message>
    <message>
        <location filename="../QtWarnings.cpp" line="37"/>
        <source>Not enough memory to start a thread: the window may not work. Close other programs, or raise the memory limit (ulimit -v), and start vadazu again.</source>
        <translation>Nema dovoljno memorije za pokretanje niti: prozor možda neće raditi. Zatvorite druge programe ili povećajte ograničenje memorije (ulimit -v), pa ponovo pokrenite vadazu.</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <location filename="../SettingsWindow.cpp" line="252"/>
        <source>Swap the dot and dash contacts</source>
        <translation>Zameni kontakte tačke i crte</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="256"/>
        <source>Weighting: 50 is normal</source>
        <translation>Težina: 50 je normalno</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="263"/>
        <source>PTT hang time after the last paddle element</source>
        <translation>Zadrška PTT posle poslednjeg elementa sa dirke</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="271"/>
        <source>PTT lead before the first element of text, paddle and tune; the lowest value is one unit before text and none before the paddle</source>
        <translation>PTT napred pre prvog elementa teksta, dirke i nosioca za podešavanje (F12); najmanja vrednost je jedna jedinica pre teksta i ništa pre dirke</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="291"/>
        <source>The next contest serial number, sent by {NR} and {CUTNR}</source>
        <translation>Sledeći takmičarski serijski broj, koji šalju {NR} i {CUTNR}</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="440"/>
        <source>The speed must be a whole number. Nothing was saved.</source>
        <translation>Brzina mora biti ceo broj. Ništa nije sačuvano.</translation>
    </message>
    <message>
        <location filename="../SettingsWindow.cpp" line="446"/>
        <source>The frequency must be a whole number. Nothing was saved.</source>
        <translation>Frekvencija mora biti ceo broj. Ništa nije sačuvano.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../main.cpp" line="108"/>
        <source>there is no display for the window: neither DISPLAY nor WAYLAND_DISPLAY is set.</source>
        <translation>nema ekrana za prozor: nije postavljen ni DISPLAY ni WAYLAND_DISPLAY.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="121"/>
        <source>cannot open the display for the window (DISPLAY=%1, WAYLAND_DISPLAY=%2).</source>
        <translation>ne mogu da otvorim ekran za prozor (DISPLAY=%1, WAYLAND_DISPLAY=%2).</translation>
    </message>
</context>
<context>
    <name>vadazu</name>
    <message>
        <location filename="../../engine/Keyer.cpp" line="84"/>
        <source>Internal error while keying: %1.</source>
        <translation>Interna greška pri tastovanju: %1.</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="86"/>
        <source>Internal error while keying.</source>
        <translation>Interna greška pri tastovanju.</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="97"/>
        <source>The key and PTT lines have been opened.</source>
        <translation>Linije tastera i PTT su otvorene.</translation>
    </message>
    <message>
        <location filename="../../engine/KeyLines.cpp" line="121"/>
        <source>The key line of LPT%1 was closed for more than 2 s: it has been opened and the transmitter switched off.</source>
        <translation>Linija tastera na LPT%1 bila je zatvorena duže od 2 s: otvorena je i predajnik je isključen.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="14"/>
        <source>Only root may use it (its group is root): give it the group %1 with a udev rule, then add your user to that group. vadazu never needs root.</source>
        <translation>Samo root sme da ga koristi (grupa mu je root): dodelite mu grupu %1 udev pravilom, zatim dodajte svog korisnika u tu grupu. vadazu nikad ne traži root.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="21"/>
        <source>Add your user to the group %1 (sudo adduser $USER %1), then log out and back in.</source>
        <translation>Dodajte svog korisnika u grupu %1 (sudo adduser $USER %1), zatim se odjavite i ponovo prijavite.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="32"/>
        <source>The port is not present: check the name in the settings file and load the drivers (sudo modprobe parport_pc ppdev).</source>
        <translation>Port ne postoji: proverite ime u datoteci podešavanja i učitajte drajvere (sudo modprobe parport_pc ppdev).</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="44"/>
        <source>The port is not present: plug the adapter in and check the name in the settings file (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).</source>
        <translation>Port ne postoji: priključite adapter i proverite ime u datoteci podešavanja (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="56"/>
        <source>The PC speaker is not present: load its driver (sudo modprobe pcspkr).</source>
        <translation>PC zvučnik ne postoji: učitajte njegov drajver (sudo modprobe pcspkr).</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="37"/>
        <source>No hardware answers behind this name: check the name in the settings file.</source>
        <translation>Pod ovim imenom se ne javlja nikakav uređaj: proverite ime u datoteci podešavanja.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="41"/>
        <source>It is in use by another program: close that program, then start vadazu again.</source>
        <translation>Koristi ga drugi program: zatvorite taj program, zatim ponovo pokrenite vadazu.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="46"/>
        <source>It is not a device of this kind: check the name in the settings file.</source>
        <translation>To nije uređaj ove vrste: proverite ime u datoteci podešavanja.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="50"/>
        <source>Check the device and the name in the settings file.</source>
        <translation>Proverite uređaj i ime u datoteci podešavanja.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="30"/>
        <source>the parallel port %1</source>
        <translation>paralelni port %1</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="42"/>
        <source>the serial port %1</source>
        <translation>serijski port %1</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="54"/>
        <source>the PC speaker %1</source>
        <translation>PC zvučnik %1</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceMessages.cpp" line="62"/>
        <source>Cannot open %1: %2. %3</source>
        <translation>Ne mogu da otvorim %1: %2. %3</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="49"/>
        <source>The serial port %1 stopped working (%2): the adapter was unplugged or has failed. vadazu opens it again as soon as it is back.</source>
        <translation>Serijski port %1 je prestao da radi (%2): adapter je izvučen ili je otkazao. vadazu ga ponovo otvara čim se vrati.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="37"/>
        <source>The parallel port %1 stopped working (%2): the device was removed or has failed. vadazu opens it again as soon as it is back.</source>
        <translation>Paralelni port %1 je prestao da radi (%2): uređaj je uklonjen ili je otkazao. vadazu ga ponovo otvara čim se vrati.</translation>
    </message>
    <message>
        <location filename="../../platform/DeviceKinds.cpp" line="61"/>
        <source>The PC speaker %1 stopped working (%2): the device was removed or has failed. Check it, then start vadazu again.</source>
        <translation>PC zvučnik %1 je prestao da radi (%2): uređaj je uklonjen ili je otkazao. Proverite ga, zatim ponovo pokrenite vadazu.</translation>
    </message>
    <message>
        <location filename="../../platform/FileRecorder.cpp" line="18"/>
        <source>Cannot open the keying record file %1: %2. Check the path of Zapis in the settings file and that you may write there; vadazu keys without a record.</source>
        <translation>Ne mogu da otvorim datoteku zapisa tastovanja %1: %2. Proverite putanju Zapis u datoteci podešavanja i da li smete tamo da pišete; vadazu tastuje bez zapisa.</translation>
    </message>
    <message>
        <location filename="../../platform/FileRecorder.cpp" line="40"/>
        <source>Cannot write the keying record file %1: %2. The record stops here; keying goes on.</source>
        <translation>Ne mogu da pišem u datoteku zapisa tastovanja %1: %2. Zapis se ovde prekida; tastovanje se nastavlja.</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="135"/>
        <source>keying thread not started</source>
        <translation>nit tastovanja nije pokrenuta</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="136"/>
        <source>timer slack 1 ns</source>
        <translation>odstupanje tajmera 1 ns</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="137"/>
        <source>timer slack unchanged</source>
        <translation>odstupanje tajmera nepromenjeno</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="143"/>
        <source>real-time priority</source>
        <translation>prioritet realnog vremena</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="144"/>
        <source>normal priority (no rtprio right)</source>
        <translation>običan prioritet (nema prava rtprio)</translation>
    </message>
    <message>
        <location filename="../../platform/LinuxClock.cpp" line="147"/>
        <source>time slice 0.1 ms</source>
        <translation>vremenski odsečak 0,1 ms</translation>
    </message>
    <message>
        <location filename="../../platform/ParportDevice.cpp" line="58"/>
        <source>(The kernel shows it held by %1.)</source>
        <translation>(Kernel pokazuje da ga drži %1.)</translation>
    </message>
    <message>
        <location filename="../../platform/PortDevices.cpp" line="61"/>
        <source>The port device &quot;%1&quot; in the settings file names no device file: write it as %2.</source>
        <translation>Uređaj porta &quot;%1&quot; u datoteci podešavanja ne navodi datoteku uređaja: napišite ga kao %2.</translation>
    </message>
    <message>
        <location filename="../../platform/PortDevices.cpp" line="71"/>
        <source>The port device &quot;%1&quot; in the settings file is unknown: use sim, parport:/dev/parportN or serial:/dev/ttyXXX (for example serial:/dev/ttyUSB0).</source>
        <translation>Uređaj porta &quot;%1&quot; u datoteci podešavanja je nepoznat: koristite sim, parport:/dev/parportN ili serial:/dev/ttyXXX (na primer serial:/dev/ttyUSB0).</translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="35"/>
        <source>The sound card side tone is not available: %1. Check that PulseAudio or PipeWire runs for your user (pactl info) and that an output device is present.</source>
        <translation>Ton preko zvučne kartice nije dostupan: %1. Proverite da li PulseAudio ili PipeWire radi za vašeg korisnika (pactl info) i da li postoji izlazni uređaj.</translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="118"/>
        <location filename="../../platform/PulseTone.cpp" line="121"/>
        <location filename="../../platform/PulseTone.cpp" line="127"/>
        <source>the audio library could not start</source>
        <translation>audio biblioteka nije mogla da se pokrene</translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="141"/>
        <source>the sound server did not answer</source>
        <translation>zvučni server nije odgovorio</translation>
    </message>
    <message>
        <location filename="../../platform/PulseTone.cpp" line="171"/>
        <source>the sound server did not open a stream</source>
        <translation>zvučni server nije otvorio tok</translation>
    </message>
    <message>
        <location filename="../../platform/SignalWatcher.cpp" line="116"/>
        <source>Cannot watch for SIGINT, SIGTERM and SIGHUP: %1.</source>
        <translation>Ne mogu da pratim SIGINT, SIGTERM i SIGHUP: %1.</translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="23"/>
        <source>The side tone is off; keying is not affected.</source>
        <translation>Ton je isključen; tastovanje nije pogođeno.</translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="56"/>
        <source>No side tone: neither output could be opened. %1 %2</source>
        <translation>Nema tona: nijedan izlaz nije mogao da se otvori. %1 %2</translation>
    </message>
    <message>
        <location filename="../../platform/ToneOutputs.cpp" line="61"/>
        <source>The side-tone output &quot;%1&quot; in the settings file (Ton) is unknown: use soundcard, pcspeaker, off or auto.</source>
        <translation>Izlaz tona &quot;%1&quot; u datoteci podešavanja (Ton) je nepoznat: koristite soundcard, pcspeaker, off ili auto.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="43"/>
        <source>Check the permissions of the file and of its folder.</source>
        <translation>Proverite dozvole datoteke i njene fascikle.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="45"/>
        <source>The disk holding it is read-only.</source>
        <translation>Disk na kome je samo je za čitanje.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="48"/>
        <source>Free some disk space and save again.</source>
        <translation>Oslobodite prostor na disku i ponovo sačuvajte.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="50"/>
        <source>Move that folder out of the way.</source>
        <translation>Sklonite tu fasciklu.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="53"/>
        <source>Check that its folder exists.</source>
        <translation>Proverite da li njena fascikla postoji.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="112"/>
        <source>Settings not saved: %1: %2</source>
        <translation>Podešavanja nisu sačuvana: %1: %2</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="119"/>
        <source>The settings file was not changed.</source>
        <translation>Datoteka podešavanja nije promenjena.</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="289"/>
        <source>it cannot be read, and replacing it would lose what it holds</source>
        <translation>ne može da se pročita, a zamena bi izgubila ono što sadrži</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="157"/>
        <location filename="../../settings/SafeFile.cpp" line="301"/>
        <source>it is a symbolic link to a file that does not exist</source>
        <translation>to je simbolička veza ka datoteci koja ne postoji</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="170"/>
        <location filename="../../settings/SafeFile.cpp" line="312"/>
        <source>it is a folder, not a file</source>
        <translation>to je fascikla, ne datoteka</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="172"/>
        <location filename="../../settings/SafeFile.cpp" line="314"/>
        <source>it is not a regular file</source>
        <translation>to nije obična datoteka</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="317"/>
        <source>it is too large (%1 bytes)</source>
        <translation>prevelika je (%1 bajtova)</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="335"/>
        <source>it is too large</source>
        <translation>prevelika je</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="159"/>
        <source>cannot follow the symbolic link</source>
        <translation>ne mogu da pratim simboličku vezu</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="149"/>
        <location filename="../../settings/SafeFile.cpp" line="166"/>
        <source>cannot examine it</source>
        <translation>ne mogu da je ispitam</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="176"/>
        <source>the file is read-only</source>
        <translation>datoteka je samo za čitanje</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="361"/>
        <source>cannot create the folder %1</source>
        <translation>ne mogu da napravim fasciklu %1</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="195"/>
        <source>cannot create a new file</source>
        <translation>ne mogu da napravim novu datoteku</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="192"/>
        <source>cannot create a new file in the folder %1</source>
        <translation>ne mogu da napravim novu datoteku u fascikli %1</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="218"/>
        <source>cannot write the new file</source>
        <translation>ne mogu da upišem novu datoteku</translation>
    </message>
    <message>
        <location filename="../../settings/SafeFile.cpp" line="242"/>
        <location filename="../../settings/SafeFile.cpp" line="245"/>
        <source>cannot replace the file</source>
        <translation>ne mogu da zamenim datoteku</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="155"/>
        <source>speed</source>
        <translation>brzina</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="156"/>
        <source>frequency</source>
        <translation>frekvencija</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="160"/>
        <source>%1 is missing: using %2</source>
        <translation>%1 nedostaje: koristim %2</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="166"/>
        <source>%1 is empty: using %2</source>
        <translation>%1 je prazno: koristim %2</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="167"/>
        <source>%1 is &quot;%2&quot;, not a whole number: using %3</source>
        <translation>%1 je &quot;%2&quot;, nije ceo broj: koristim %3</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="173"/>
        <source>%1 is %2, outside %3 to %4: using %5</source>
        <translation>%1 je %2, van opsega %3 do %4: koristim %5</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="90"/>
        <location filename="../../settings/SettingsFile.cpp" line="485"/>
        <source>%1 is &quot;%2&quot;, %3: using %4</source>
        <translation>%1 je &quot;%2&quot;, %3: koristim %4</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="103"/>
        <location filename="../../settings/SettingsFile.cpp" line="489"/>
        <source>not a whole number</source>
        <translation>nije ceo broj</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="109"/>
        <location filename="../../settings/SettingsFile.cpp" line="487"/>
        <source>outside %1 to %2</source>
        <translation>van opsega %1 do %2</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="270"/>
        <source>not one of %1</source>
        <translation>nije jedno od %1</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="283"/>
        <source>not 4-11 or 3-7</source>
        <translation>nije 4-11 ni 3-7</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="295"/>
        <source>not 0 or 1</source>
        <translation>nije 0 ni 1</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="301"/>
        <source>one word space (7 units)</source>
        <translation>jedan razmak između reči (7 jedinica)</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="310"/>
        <source>one unit before text, none before the paddle</source>
        <translation>jedna jedinica pre teksta, ništa pre dirke</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="497"/>
        <source>Cannot read the settings file %1: %2. Using speed %3 and frequency %4 Hz, with no messages and no station details. Repair or remove the file, then save the settings from the settings window (Opcije).</source>
        <translation>Ne mogu da pročitam datoteku podešavanja %1: %2. Koristim brzinu %3 i frekvenciju %4 Hz, bez poruka i bez podataka o stanici. Popravite ili uklonite datoteku, zatim sačuvajte podešavanja iz prozora podešavanja (Opcije).</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="518"/>
        <source>Settings file %1: %2. Set the values in the settings window (Opcije) and save them.</source>
        <translation>Datoteka podešavanja %1: %2. Podesite vrednosti u prozoru podešavanja (Opcije) i sačuvajte ih.</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="667"/>
        <source>The settings file %1 was changed by another program (another vadazu?) while this window was open. Only the values you edited were saved; the others keep what the file holds now.</source>
        <translation>Datoteku podešavanja %1 promenio je drugi program (drugi vadazu?) dok je ovaj prozor bio otvoren. Sačuvane su samo vrednosti koje ste vi menjali; ostale zadržavaju ono što je sada u datoteci.</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="212"/>
        <source>%1 WPM (PARIS %2 WPM)</source>
        <translation>%1 WPM (PARIS %2 WPM)</translation>
    </message>
    <message>
        <location filename="../../platform/ControlSocket.cpp" line="93"/>
        <source>The logger control port %1 (Uredjaji Mreza) cannot be opened: %2. Logger control is off.</source>
        <translation>Kontrolni port za logger %1 (Uredjaji Mreza) ne može da se otvori: %2. Upravljanje iz loggera je isključeno.</translation>
    </message>
    <message>
        <location filename="../../platform/ControlSocket.cpp" line="100"/>
        <source>it is not ADDRESS:PORT</source>
        <translation>nije ADRESA:PORT</translation>
    </message>
    <message>
        <location filename="../../platform/ControlSocket.cpp" line="135"/>
        <source>&quot;%1&quot; in Uredjaji MrezaDozvoljeni is not an address</source>
        <translation>&quot;%1&quot; u Uredjaji MrezaDozvoljeni nije adresa</translation>
    </message>
    <message>
        <location filename="../../platform/ControlSocket.cpp" line="143"/>
        <source>anyone who reaches it can key the transmitter, so an address other than loopback needs the senders it obeys in Uredjaji MrezaDozvoljeni</source>
        <translation>svako ko do njega dopre može da tastuje predajnik, pa adresa koja nije loopback traži pošiljaoce kojima se pokorava u Uredjaji MrezaDozvoljeni</translation>
    </message>
    <message>
        <location filename="../../platform/ControlSocket.cpp" line="159"/>
        <source>%1 (is another keyer, such as cwdaemon, already there?)</source>
        <translation>%1 (da li je tu već drugi kijer, na primer cwdaemon?)</translation>
    </message>
    <message>
        <location filename="../../engine/PaddlePoller.cpp" line="30"/>
        <source>A paddle contact has been closed without a break for longer than %1 dots: the paddle keys nothing until it opens. Check the paddle and its cable.</source>
        <translation>Kontakt dirke je bio zatvoren bez prekida duže od %1 tačaka: dirka ne tastuje ništa dok se ne otvori. Proverite dirku i njen kabl.</translation>
    </message>
    <message>
        <location filename="../MainWindow.cpp" line="461"/>
        <source>The clipboard holds more than 10 MB of text, more than vadazu takes at once: nothing was pasted.</source>
        <translation>Ostava sadrži više od 10 MB teksta, više nego što vadazu prima odjednom: ništa nije ubačeno.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="66"/>
        <source>vadazu did not run for %1 s with the key line of %2 closed: its guardian opened the key and PTT lines after %3 s.</source>
        <translation>vadazu nije radio %1 s dok je linija tastera na %2 bila zatvorena: njegov čuvar je otvorio linije tastera i PTT posle %3 s.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="70"/>
        <source>vadazu did not run for %1 s with the key line of %2 closed: its guardian tried to open the key and PTT lines after %3 s, but the device did not answer.</source>
        <translation>vadazu nije radio %1 s dok je linija tastera na %2 bila zatvorena: njegov čuvar je pokušao da otvori linije tastera i PTT posle %3 s, ali uređaj nije odgovorio.</translation>
    </message>
    <message>
        <location filename="../../engine/PortBus.cpp" line="108"/>
        <source>LPT%1: %2 is back</source>
        <translation>LPT%1: %2 se vratio</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="319"/>
        <location filename="../../platform/Guardian.cpp" line="326"/>
        <source>Cannot start the guardian process: %1.</source>
        <translation>Ne mogu da pokrenem proces čuvara: %1.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="394"/>
        <source>The guardian process has ended: the key and PTT lines are no longer released if vadazu is killed or stops while keying.</source>
        <translation>Proces čuvara se završio: linije tastera i PTT se više ne otpuštaju ako vadazu bude ubijen ili stane tokom tastovanja.</translation>
    </message>
    <message>
        <location filename="../../platform/TextFile.cpp" line="32"/>
        <source>Cannot send %1: it is larger than %2, the most vadazu takes at once.</source>
        <translation>Ne mogu da pošaljem %1: veća je od %2, najviše što vadazu prima odjednom.</translation>
    </message>
    <message>
        <location filename="../../platform/TextFile.cpp" line="42"/>
        <location filename="../../platform/TextFile.cpp" line="51"/>
        <location filename="../../platform/TextFile.cpp" line="78"/>
        <source>Cannot read %1: %2.</source>
        <translation>Ne mogu da pročitam %1: %2.</translation>
    </message>
    <message>
        <location filename="../../platform/TextFile.cpp" line="55"/>
        <source>Cannot send %1: it is not a regular file, and a device, pipe or folder may never end. Save the text to a file and send that.</source>
        <translation>Ne mogu da pošaljem %1: to nije obična datoteka, a uređaj, cev ili fascikla možda nikad ne završe. Sačuvajte tekst u datoteku i pošaljite nju.</translation>
    </message>
    <message>
        <location filename="../../platform/TextFile.cpp" line="71"/>
        <source>Reading %1 was interrupted.</source>
        <translation>Čitanje %1 je prekinuto.</translation>
    </message>
    <message>
        <location filename="../../engine/Messages.cpp" line="147"/>
        <source>Not a macro, sent as written: %1</source>
        <translation>Nije makro, šalje se kako je napisano: %1</translation>
    </message>
    <message>
        <location filename="../../engine/Messages.cpp" line="151"/>
        <source>Repeating: Esc, typing, a message key or the paddle stops it</source>
        <translation>Ponavlja se: zaustavljaju ga Esc, kucanje, taster poruke ili dirka</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="35"/>
        <source>system bus: %1</source>
        <translation>sistemska magistrala: %1</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="107"/>
        <source>RealtimeKit allows no real-time priority</source>
        <translation>RealtimeKit ne dozvoljava prioritet realnog vremena</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="110"/>
        <source>RealtimeKit allows no real-time CPU time</source>
        <translation>RealtimeKit ne dozvoljava procesorsko vreme u realnom vremenu</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="113"/>
        <location filename="../../platform/RealtimeKit.cpp" line="119"/>
        <source>RLIMIT_RTTIME: %1</source>
        <translation>RLIMIT_RTTIME: %1</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="123"/>
        <source>RealtimeKit refused real-time priority: %1</source>
        <translation>RealtimeKit je odbio prioritet realnog vremena: %1</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="134"/>
        <source>real-time priority from RealtimeKit</source>
        <translation>prioritet realnog vremena od RealtimeKit-a</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="136"/>
        <source>high priority (nice %1) from RealtimeKit; %2</source>
        <translation>visok prioritet (nice %1) od RealtimeKit-a; %2</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="141"/>
        <source>normal priority (no rtprio right; %1)</source>
        <translation>običan prioritet (nema prava rtprio; %1)</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="149"/>
        <source>RealtimeKit not reachable: %1</source>
        <translation>RealtimeKit nije dostupan: %1</translation>
    </message>
    <message>
        <location filename="../../platform/RealtimeKit.cpp" line="162"/>
        <source>RealtimeKit refused high priority: %1</source>
        <translation>RealtimeKit je odbio visok prioritet: %1</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="233"/>
        <source>paddle %1, LPT%2 simulated</source>
        <translation>taster %1, LPT%2 simulirano</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="235"/>
        <source>paddle %1, LPT%2 on %3</source>
        <translation>taster %1, LPT%2 na %3</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="57"/>
        <source>vadazu did not run for %1 s with the PTT line of %2 closed: its guardian opened the key and PTT lines after %3 s.</source>
        <translation>vadazu nije radio %1 s sa zatvorenom PTT linijom na %2: njegov čuvar je otvorio linije tastera i PTT posle %3 s.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="61"/>
        <source>vadazu did not run for %1 s with the PTT line of %2 closed: its guardian tried to open the key and PTT lines after %3 s, but the device did not answer.</source>
        <translation>vadazu nije radio %1 s sa zatvorenom PTT linijom na %2: njegov čuvar je pokušao da otvori linije tastera i PTT posle %3 s, ali uređaj nije odgovorio.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="438"/>
        <source>The guardian process has stopped: the key and PTT lines are no longer released if vadazu is killed or stops while keying.</source>
        <translation>Proces čuvara je zaustavljen: linije tastera i PTT se više ne otpuštaju ako vadazu bude ubijen ili stane tokom tastovanja.</translation>
    </message>
    <message>
        <location filename="../../platform/Guardian.cpp" line="446"/>
        <source>The guardian process runs again.</source>
        <translation>Proces čuvara ponovo radi.</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="644"/>
        <source>The settings file %1 is held by another program (it keeps a lock on it): %2</source>
        <translation>Datoteku podešavanja %1 drži drugi program (drži je zaključanu): %2</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="659"/>
        <source>the settings were not saved. Close that program and save again, or cancel.</source>
        <translation>podešavanja nisu sačuvana. Zatvorite taj program i sačuvajte ponovo, ili odustanite.</translation>
    </message>
    <message>
        <location filename="../../settings/SettingsFile.cpp" line="680"/>
        <source>serial number %1 is not saved yet.</source>
        <translation>redni broj %1 još nije sačuvan.</translation>
    </message>
    <message>
        <location filename="../../settings/IniSettingsStore.cpp" line="189"/>
        <source>The settings file %1 is free again: serial number %2 is saved.</source>
        <translation>Datoteka podešavanja %1 je ponovo slobodna: redni broj %2 je sačuvan.</translation>
    </message>
    <message>
        <location filename="../../settings/IniSettingsStore.cpp" line="196"/>
        <source>The settings file %1 is still held by another program: serial number %2 was not saved.</source>
        <translation>Datoteku podešavanja %1 i dalje drži drugi program: redni broj %2 nije sačuvan.</translation>
    </message>
    <message>
        <location filename="../../settings/IniSettingsStore.cpp" line="204"/>
        <source>It is saved when the file comes free, or as vadazu ends.</source>
        <translation>Biće sačuvan kada se datoteka oslobodi, ili kada se vadazu završi.</translation>
    </message>
    <message>
        <location filename="../../platform/EmergencyRelease.cpp" line="262"/>
        <source>The program crashed (%1): the key and PTT lines are released. Short of memory a library can crash so: if a memory limit is set (ulimit -v), raise it, and start vadazu again.</source>
        <translation>Program se srušio (%1): linije tastera i PTT-a su otpuštene. Kada nema dovoljno memorije, biblioteka može tako da se sruši: ako je postavljeno ograničenje memorije (ulimit -v), povećajte ga i ponovo pokrenite vadazu.</translation>
    </message>
    <message>
        <location filename="../../settings/IniSettingsStore.cpp" line="96"/>
        <source>Cannot follow the settings file %1 (%2): a serial number that another vadazu on it counts is seen here only at this one&apos;s next count.</source>
        <translation>Datoteka podešavanja %1 ne može da se prati (%2): redni broj koji odbroji drugi vadazu na njoj ovde se vidi tek pri sledećem brojanju ovog.</translation>
    </message>
    <message>
        <location filename="../../engine/Messages.cpp" line="175"/>
        <source>The serial number passed %1: it starts again at 1.</source>
        <translation>Redni broj je prešao %1: počinje ponovo od 1.</translation>
    </message>
    <message>
        <location filename="../../platform/EmergencyRelease.cpp" line="251"/>
        <source>Not enough memory: the program ends. Close other programs, or raise the memory limit (ulimit -v), and start it again.</source>
        <translation>Nema dovoljno memorije: program se završava. Zatvorite druge programe ili povećajte ograničenje memorije (ulimit -v), pa ga ponovo pokrenite.</translation>
    </message>
    <message>
        <location filename="../../platform/SignalWatcher.cpp" line="78"/>
        <source>The program did not end in time after the signal: it ends now, with the lines released.</source>
        <translation>Program se nije završio na vreme posle signala: završava se sada, sa otpuštenim linijama.</translation>
    </message>
    <message>
        <location filename="../../platform/SignalWatcher.cpp" line="87"/>
        <location filename="../../platform/SignalWatcher.cpp" line="98"/>
        <source>Cannot make sure the program ends after a signal: %1.</source>
        <translation>Ne može se obezbediti da se program završi posle signala: %1.</translation>
    </message>
    <message>
        <location filename="../../platform/SerialPaddle.cpp" line="42"/>
        <source>The paddle (Uredjaji Rucica) reads open until then.</source>
        <translation>Do tada se ručica (Uredjaji Rucica) čita kao otvorena.</translation>
    </message>
    <message>
        <location filename="../../platform/SerialPaddle.cpp" line="63"/>
        <source>Paddle: %1 is back</source>
        <translation>Ručica: %1 se vratio</translation>
    </message>
    <message>
        <location filename="../../platform/PaddleSources.cpp" line="58"/>
        <source>The paddle (Uredjaji Rucica) keys nothing.</source>
        <translation>Ručica (Uredjaji Rucica) ne tastuje ništa.</translation>
    </message>
    <message>
        <location filename="../../platform/PaddleSources.cpp" line="63"/>
        <source>The paddle input &quot;%1&quot; (Uredjaji Rucica) is unknown: use port, keyboard or serial:/dev/... (for example serial:/dev/ttyUSB1). The paddle stays on the selected port.</source>
        <translation>Ulaz ručice &quot;%1&quot; (Uredjaji Rucica) je nepoznat: koristite port, keyboard ili serial:/dev/... (na primer serial:/dev/ttyUSB1). Ručica ostaje na izabranom portu.</translation>
    </message>
    <message>
        <location filename="../../platform/PaddleSources.cpp" line="47"/>
        <source>The paddle (Uredjaji Rucica) is on %1, the device of LPT%2: for the contacts of a keying port write Rucica=port. The paddle stays on the selected port.</source>
        <translation>Ručica (Uredjaji Rucica) je na %1, uređaju porta LPT%2: za kontakte porta za tastovanje napišite Rucica=port. Ručica ostaje na izabranom portu.</translation>
    </message>
    <message>
        <location filename="../../engine/Keyer.cpp" line="231"/>
        <source>%1 on %2</source>
        <translation>%1 na %2</translation>
    </message>
</context>
</TS>
