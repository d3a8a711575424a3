<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>About</name>
    <message>
        <source>(English)</source>
        <translation>(Deutsch)</translation>
    </message>
    <message>
        <source>See readme for instructions and license details.</source>
        <translation>Anleitung und Lizenz stehen in der Liesmich-Datei.</translation>
    </message>
    <message>
        <source>The bundled encoder contains LAME (libmp3lame), under the LGPL.</source>
        <translation>Der mitgelieferte Kodierer enthält LAME (libmp3lame), unter der LGPL.</translation>
    </message>
    <message>
        <source>E-Mail: </source>
        <translation>E-Mail: </translation>
    </message>
    <message>
        <source>Web: </source>
        <translation>Web: </translation>
    </message>
    <message>
        <source>Compiled </source>
        <translation>Erstellt </translation>
    </message>
    <message>
        <source>MMM d yyyy HH:mm:ss</source>
        <extracomment>How the about box writes when the program was built, as a Qt date format (QLocale::toString); the month names come from the user&apos;s locale.</extracomment>
        <translation>d. MMMM yyyy, HH:mm:ss</translation>
    </message>
</context>
<context>
    <name>Alert</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Encoding errors</source>
        <translation>Fehler beim Kodieren</translation>
    </message>
    <message>
        <source>Encoding finished</source>
        <translation>Kodieren beendet</translation>
    </message>
    <message>
        <source>Files that would overwrite each other</source>
        <translation>Dateien, die einander überschreiben würden</translation>
    </message>
    <message>
        <source>MP3 files that already exist</source>
        <translation>MP3-Dateien, die schon existieren</translation>
    </message>
    <message>
        <source>Gogo not found</source>
        <translation>Gogo nicht gefunden</translation>
    </message>
    <message>
        <source>Gogo could not be started</source>
        <translation>Gogo konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>About Tarnwick</source>
        <translation>Über Tarnwick</translation>
    </message>
    <message>
        <source>Install the list file type</source>
        <translation>Listen-Dateityp installieren</translation>
    </message>
    <message>
        <source>Delete the list file type</source>
        <translation>Listen-Dateityp löschen</translation>
    </message>
    <message>
        <source>Readme</source>
        <translation>Liesmich</translation>
    </message>
    <message>
        <source>The list could not be saved</source>
        <translation>Die Liste konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>The list could not be opened</source>
        <translation>Die Liste konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Gogo location too long</source>
        <translation>Gogo-Pfad zu lang</translation>
    </message>
    <message>
        <source>Settings cannot be kept</source>
        <translation>Einstellungen können nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Quit while encoding?</source>
        <translation>Beenden, während kodiert wird?</translation>
    </message>
    <message>
        <source>The MP3 folder could not be shown</source>
        <translation>Der MP3-Ordner konnte nicht gezeigt werden</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Ungespeicherte Änderungen</translation>
    </message>
    <message>
        <source>No sound files</source>
        <translation>Keine Audiodateien</translation>
    </message>
    <message>
        <source>Files skipped</source>
        <translation>Dateien übergangen</translation>
    </message>
    <message>
        <source>Names the output directory cannot hold</source>
        <translation>Namen, die der Ausgabeordner nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>Output directory</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>MP3 files that would be their own output</source>
        <translation>MP3-Dateien, die ihre eigene Ausgabe wären</translation>
    </message>
    <message>
        <source>Files left out</source>
        <translation>Ausgelassene Dateien</translation>
    </message>
</context>
<context>
    <name>EncodeQueue</name>
    <message>
        <source>Can&apos;t make the folder %1: %2.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2.</translation>
    </message>
</context>
<context>
    <name>EncodeReport</name>
    <message>
        <source>%1 (%2 files):</source>
        <translation>%1 (%2 Dateien):</translation>
    </message>
    <message>
        <source>killed by signal %1 (%2)</source>
        <translation>durch Signal %1 (%2) beendet</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>Exit-Status %1</translation>
    </message>
    <message>
        <source>%1: %2; command: %3</source>
        <translation>%1: %2; Befehl: %3</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <source>Gogo reported errors for these files:
</source>
        <translation>Gogo meldete Fehler bei diesen Dateien:
</translation>
    </message>
    <message>
        <source>%1: not encoded, its MP3 would replace one this run wrote</source>
        <translation>%1: nicht kodiert, ihre MP3-Datei würde eine ersetzen, die dieser Lauf geschrieben hat</translation>
    </message>
    <message>
        <source>not encoded, its MP3 would replace one this run wrote</source>
        <translation>nicht kodiert, ihre MP3-Datei würde eine ersetzen, die dieser Lauf geschrieben hat</translation>
    </message>
    <message>
        <source>not encoded, its MP3 already exists and was kept</source>
        <translation>nicht kodiert, ihre MP3-Datei existiert schon und wurde behalten</translation>
    </message>
    <message>
        <source>kept: only uncompressed sound files are deleted after encoding</source>
        <translation>behalten: nach dem Kodieren werden nur unkomprimierte Audiodateien gelöscht</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: kept: only uncompressed sound files are deleted after encoding</source>
        <translation>%1: behalten: nach dem Kodieren werden nur unkomprimierte Audiodateien gelöscht</translation>
    </message>
    <message>
        <source>Not encoded, since their MP3 files already exist and were kept:
</source>
        <translation>Nicht kodiert, da ihre MP3-Dateien schon existieren und behalten wurden:
</translation>
    </message>
    <message>
        <source>Encoded, with these notes:
</source>
        <translation>Kodiert, mit diesen Hinweisen:
</translation>
    </message>
</context>
<context>
    <name>FilesList</name>
    <message>
        <source>Save list</source>
        <translation>Liste speichern</translation>
    </message>
    <message>
        <source>Open list</source>
        <translation>Liste öffnen</translation>
    </message>
    <message>
        <source>Can&apos;t create or open output file. Please check that the file isn&apos;t on a read-only disk, or the file you want to overwrite isn&apos;t used by other applications.</source>
        <translation>Die Ausgabedatei kann nicht angelegt oder geöffnet werden. Bitte prüfen Sie, dass die Datei nicht auf einem schreibgeschützten Datenträger liegt und dass die Datei, die Sie überschreiben wollen, nicht von anderen Programmen benutzt wird.</translation>
    </message>
    <message>
        <source>Can&apos;t write to output file. Disk full?</source>
        <translation>In die Ausgabedatei kann nicht geschrieben werden. Ist der Datenträger voll?</translation>
    </message>
    <message>
        <source>Can&apos;t open input file. Please make sure you have access to the file.</source>
        <translation>Die Eingabedatei kann nicht geöffnet werden. Bitte prüfen Sie, dass Sie Zugriff auf die Datei haben.</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <source>Can&apos;t save the list: a list file cannot hold these entries (a path with a line break, or one that is not absolute). The list file was left as it was.

%1</source>
        <translation>Die Liste kann nicht gespeichert werden: Eine Listendatei kann diese Einträge nicht aufnehmen (ein Pfad mit einem Zeilenumbruch oder einer, der nicht absolut ist). Die Listendatei blieb, wie sie war.

%1</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Encoded</source>
        <translation>Kodiert</translation>
    </message>
    <message>
        <source>Encoded; the file was deleted</source>
        <translation>Kodiert; die Datei wurde gelöscht</translation>
    </message>
    <message>
        <source>Tarnwick lists (*.twl)</source>
        <translation>Tarnwick-Listen (*.twl)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>FilesView</name>
    <message>
        <source>Add files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>Hin&amp;zufügen...</translation>
    </message>
    <message>
        <source>Move &amp;up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Move &amp;down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Sound files (%1)</source>
        <translation>Audiodateien (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Add f&amp;older...</source>
        <translation>O&amp;rdner hinzufügen...</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
</context>
<context>
    <name>ListDocument</name>
    <message>
        <source>This list has not been saved. Save it first?</source>
        <translation>Diese Liste wurde noch nicht gespeichert. Zuerst speichern?</translation>
    </message>
    <message>
        <source>The list “%1” has unsaved changes. Save them first?</source>
        <translation>Die Liste „%1“ hat ungespeicherte Änderungen. Zuerst speichern?</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
</context>
<context>
    <name>OptionsView</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Select output directory</source>
        <translation>Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>&amp;Bit rate:</source>
        <translation>Bit&amp;rate:</translation>
    </message>
    <message>
        <source>%1 kbps</source>
        <translation>%1 kbit/s</translation>
    </message>
    <message>
        <source>Output &amp;mode:</source>
        <translation>Ausgabe&amp;modus:</translation>
    </message>
    <message>
        <source>Monoaural</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>Stereo</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>Joint stereo</source>
        <translation>Joint Stereo</translation>
    </message>
    <message>
        <source>Output &amp;directory:</source>
        <translation>Ausgabe&amp;ordner:</translation>
    </message>
    <message>
        <source>Disable ps&amp;ycho-acoustic</source>
        <translation>Psycho&amp;akustik abschalten</translation>
    </message>
    <message>
        <source>Delete &amp;wave file after encoding</source>
        <translation>&amp;Wave-Datei nach dem Kodieren löschen</translation>
    </message>
    <message>
        <source>Br&amp;owse...</source>
        <translation>Durch&amp;suchen...</translation>
    </message>
    <message>
        <source>&amp;Quality:</source>
        <translation>&amp;Qualität:</translation>
    </message>
    <message>
        <source>Variable, V0 (best)</source>
        <translation>Variabel, V0 (beste)</translation>
    </message>
    <message>
        <source>Variable, V9 (smallest)</source>
        <translation>Variabel, V9 (kleinste)</translation>
    </message>
    <message>
        <source>Variable, V%1</source>
        <translation>Variabel, V%1</translation>
    </message>
    <message>
        <source>≈ %1 kbps</source>
        <translation>≈ %1 kbit/s</translation>
    </message>
    <message>
        <source>Constant bit rate</source>
        <translation>Konstante Bitrate</translation>
    </message>
    <message>
        <source>Lowest &amp;bit rate:</source>
        <translation>Niedrigste Bit&amp;rate:</translation>
    </message>
    <message>
        <source>Whe&amp;re MP3s go:</source>
        <translation>&amp;Ziel der MP3s:</translation>
    </message>
    <message>
        <source>Into the output directory</source>
        <translation>In den Ausgabeordner</translation>
    </message>
    <message>
        <source>Into the output directory, in folders	as the sources&apos; folders are</source>
        <translation>In den Ausgabeordner, in Ordnern	wie die Ordner der Quellen</translation>
    </message>
    <message>
        <source>Beside each source file</source>
        <translation>Neben jede Quelldatei</translation>
    </message>
    <message>
        <source>none: beside each source</source>
        <translation>keiner: neben jede Quelle</translation>
    </message>
    <message>
        <source>&amp;Keep these options</source>
        <translation>Diese Optionen b&amp;ehalten</translation>
    </message>
    <message>
        <source>Start with these options next time (all but deleting the wave files)</source>
        <translation>Beim nächsten Start mit diesen Optionen beginnen (außer dem Löschen der Wave-Dateien)</translation>
    </message>
    <message>
        <source>The folder the MP3s are written to; left empty, each goes beside its source</source>
        <translation>Der Ordner, in den die MP3s geschrieben werden; leer gelassen, kommt jede neben ihre Quelle</translation>
    </message>
</context>
<context>
    <name>PreRunCheck</name>
    <message>
        <source>Checking the files before encoding...</source>
        <translation>Die Dateien werden vor dem Kodieren geprüft ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Checking the files</source>
        <translation>Dateien prüfen</translation>
    </message>
</context>
<context>
    <name>ProgramView</name>
    <message>
        <source>Locate Gogo</source>
        <translation>Gogo suchen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Bro&amp;wse...</source>
        <translation>Durch&amp;suchen...</translation>
    </message>
    <message>
        <source>Gogo l&amp;ocation:</source>
        <translation>Gogo-&amp;Ort:</translation>
    </message>
    <message>
        <source>Do not &amp;close &quot;Add files panel&quot; on adding files</source>
        <translation>Fenster „Dateien hinzufügen“ beim Hinzufügen &amp;nicht schließen</translation>
    </message>
    <message>
        <source>Do not clear c&amp;urrent list when opening another list</source>
        <translation>Aktuelle Liste beim Öffnen einer anderen Liste ni&amp;cht leeren</translation>
    </message>
    <message>
        <source>&amp;Self-install MIME type on startup</source>
        <translation>MIME-Typ beim Start selbst einrich&amp;ten</translation>
    </message>
    <message>
        <source>&amp;Install MIME type now</source>
        <translation>MIME-Typ jetzt &amp;installieren</translation>
    </message>
    <message>
        <source>&amp;Delete MIME type now</source>
        <translation>MIME-Typ jetzt ent&amp;fernen</translation>
    </message>
    <message>
        <source>The chosen path is longer than %1 bytes, so it cannot be kept as the Gogo location. The location stays as it was.</source>
        <translation>Der gewählte Pfad ist länger als %1 Bytes und kann deshalb nicht als Gogo-Ort gespeichert werden. Der Ort bleibt, wie er war.</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <source>Files encoded: %1, failed: %2, skipped: %3.</source>
        <translation>Kodierte Dateien: %1, fehlgeschlagen: %2, übersprungen: %3.</translation>
    </message>
    <message>
        <source>Sources deleted after encoding: %1, kept: %2.</source>
        <translation>Nach dem Kodieren gelöschte Quelldateien: %1, behalten: %2.</translation>
    </message>
    <message>
        <source>Skipped with &quot;Skip file&quot;:</source>
        <translation>Übersprungen mit „Datei überspringen“:</translation>
    </message>
    <message>
        <source>Stopped with &quot;Stop encoding&quot; (nothing half-written was kept):</source>
        <translation>Abgebrochen mit „Kodieren abbrechen“ (nichts halb Geschriebenes wurde behalten):</translation>
    </message>
    <message>
        <source>Not started, since the run ended before them: %1.</source>
        <translation>Nicht begonnen, da der Lauf vorher endete: %1.</translation>
    </message>
    <message>
        <source>These files are gone since they were encoded, but are still in the list:</source>
        <translation>Diese Dateien gibt es seit dem Kodieren nicht mehr, sie stehen aber noch in der Liste:</translation>
    </message>
</context>
<context>
    <name>TabView</name>
    <message>
        <source>&amp;Files</source>
        <translation>&amp;Dateien</translation>
    </message>
    <message>
        <source>&amp;Gogo options</source>
        <translation>&amp;Gogo-Optionen</translation>
    </message>
    <message>
        <source>&amp;Program options</source>
        <translation>&amp;Programmoptionen</translation>
    </message>
</context>
<context>
    <name>TarnwickApp</name>
    <message>
        <source>MIME type was already installed.</source>
        <translation>Der MIME-Typ war bereits installiert.</translation>
    </message>
    <message>
        <source>MIME type successfully installed.</source>
        <translation>Der MIME-Typ wurde installiert.</translation>
    </message>
    <message>
        <source>Error installing MIME type.</source>
        <translation>Fehler beim Installieren des MIME-Typs.</translation>
    </message>
    <message>
        <source>MIME type successfully deleted.</source>
        <translation>Der MIME-Typ wurde gelöscht.</translation>
    </message>
    <message>
        <source>Error deleting MIME type.</source>
        <translation>Fehler beim Löschen des MIME-Typs.</translation>
    </message>
    <message>
        <source>Can&apos;t delete MIME type; it was not installed.</source>
        <translation>Der MIME-Typ kann nicht gelöscht werden; er war nicht installiert.</translation>
    </message>
    <message>
        <source>Go to site</source>
        <translation>Zur Website</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tarnwick could not keep your settings: neither its executable %1 nor %2 can be written. Changes made now are lost when Tarnwick quits.</source>
        <translation>Tarnwick kann Ihre Einstellungen nicht speichern: weder die Programmdatei %1 noch %2 ist beschreibbar. Was Sie jetzt ändern, geht beim Beenden verloren.</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>far too long for what it should hold</source>
        <translation>viel zu lang für das, was sie enthalten soll</translation>
    </message>
    <message>
        <source>holds nothing Tarnwick can use</source>
        <translation>enthält nichts, was Tarnwick verwenden kann</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>nicht lesbar: %1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Tarnwick passed over these files of its own and went on without them:

%1</source>
        <translation>Tarnwick hat diese seiner eigenen Dateien übergangen und ohne sie weitergemacht:

%1</translation>
    </message>
</context>
<context>
    <name>TarnwickProgressWindow</name>
    <message>
        <source>Encoding progress</source>
        <translation>Fortschritt beim Kodieren</translation>
    </message>
    <message>
        <source>Please wait while encoding:</source>
        <translation>Bitte warten, es wird kodiert:</translation>
    </message>
    <message>
        <source>&amp;Skip file</source>
        <translation>Datei &amp;überspringen</translation>
    </message>
    <message>
        <source>S&amp;top encoding</source>
        <translation>Kodieren &amp;abbrechen</translation>
    </message>
    <message>
        <source>Progress of this file</source>
        <translation>Fortschritt dieser Datei</translation>
    </message>
    <message>
        <source>Progress of the run</source>
        <translation>Fortschritt des ganzen Laufs</translation>
    </message>
    <message>
        <source>Elapsed %1</source>
        <translation>Vergangen: %1</translation>
    </message>
    <message>
        <source>Elapsed %1, about %2 left</source>
        <translation>Vergangen: %1, noch etwa %2</translation>
    </message>
</context>
<context>
    <name>TarnwickWindow</name>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Encode!</source>
        <translation>&amp;Kodieren!</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Readme</source>
        <translation>&amp;Liesmich</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>%1 (%2 files at once)</source>
        <translation>%1 (%2 Dateien gleichzeitig)</translation>
    </message>
    <message>
        <source>Something bad happened when tried to launch Gogo. Make sure Gogo is where it should be, isn&apos;t running and try again.</source>
        <translation>Beim Starten von Gogo ist etwas schiefgegangen. Bitte prüfen Sie, dass Gogo dort liegt, wo es liegen soll, und nicht schon läuft, und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>Readme file not found!</source>
        <translation>Liesmich-Datei nicht gefunden!</translation>
    </message>
    <message>
        <source>%1 not found. Please go to the Program options panel and make sure the &quot;Gogo location&quot; field points directly to Gogo, or a symlink to it (not the directory it is in).</source>
        <translation>%1 wurde nicht gefunden. Bitte öffnen Sie die Seite „Programmoptionen“ und stellen Sie sicher, dass das Feld „Gogo-Ort“ direkt auf Gogo zeigt oder auf eine symbolische Verknüpfung dorthin (nicht auf den Ordner, in dem es liegt).</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>... und %1 weitere.</translation>
    </message>
    <message>
        <source>These files would be encoded into the same MP3 file, each replacing the one before. Remove or rename all but one of each group, or choose another output directory, then try again.

%1</source>
        <translation>Diese Dateien würden in dieselbe MP3-Datei kodiert, jede ersetzte die vorige. Entfernen oder benennen Sie in jeder Gruppe alle bis auf eine um, oder wählen Sie einen anderen Ausgabeordner, und versuchen Sie es dann noch einmal.

%1</translation>
    </message>
    <message>
        <source>Encoding finished</source>
        <translation>Kodieren beendet</translation>
    </message>
    <message>
        <source>Files encoded: %1, failed: %2.</source>
        <translation>Kodierte Dateien: %1, fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>These MP3 files already exist, and encoding would replace them:

%1

Replace them, or skip the files that would replace them?</source>
        <translation>Diese MP3-Dateien existieren schon und würden beim Kodieren ersetzt:

%1

Sollen sie ersetzt oder die Dateien, die sie ersetzen würden, übersprungen werden?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip these files</source>
        <translation>Diese Dateien überspringen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Show MP3s</source>
        <translation>MP3s zeigen</translation>
    </message>
    <message>
        <source>Remove deleted files from the list</source>
        <translation>Gelöschte Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Can&apos;t show the folder %1: no program to show folders was found.</source>
        <translation>Der Ordner %1 kann nicht gezeigt werden: Es wurde kein Programm gefunden, das Ordner zeigt.</translation>
    </message>
    <message>
        <source>Files are still being encoded. Stop encoding and quit now (what is half-written is not kept), or keep encoding and quit when the run ends?</source>
        <translation>Es werden noch Dateien kodiert. Jetzt das Kodieren abbrechen und beenden (halb Geschriebenes wird nicht behalten) oder weiter kodieren und beenden, wenn der Lauf endet?</translation>
    </message>
    <message>
        <source>Stop encoding and quit</source>
        <translation>Kodieren abbrechen und beenden</translation>
    </message>
    <message>
        <source>Quit when the run ends</source>
        <translation>Nach dem Lauf beenden</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Can&apos;t open the readme %1: no program to show it was found.</source>
        <translation>Die Liesmich-Datei %1 lässt sich nicht öffnen: Es wurde kein Programm gefunden, das sie anzeigt.</translation>
    </message>
    <message>
        <source>Can&apos;t start Gogo: %1 was not found.</source>
        <translation>Gogo kann nicht gestartet werden: %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Can&apos;t start Gogo: %1 is not executable. Make it executable (chmod +x), or choose another Gogo.</source>
        <translation>Gogo kann nicht gestartet werden: %1 ist nicht ausführbar. Machen Sie die Datei ausführbar (chmod +x) oder wählen Sie ein anderes Gogo.</translation>
    </message>
    <message>
        <source>Can&apos;t start Gogo: %1 is not a program.</source>
        <translation>Gogo kann nicht gestartet werden: %1 ist kein Programm.</translation>
    </message>
    <message>
        <source>Can&apos;t start Gogo: %1 is a script, and its interpreter %2 was not found.</source>
        <translation>Gogo kann nicht gestartet werden: %1 ist ein Skript, und sein Interpreter %2 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Please check the &quot;Gogo location&quot; field in the Program options panel.</source>
        <translation>Bitte prüfen Sie das Feld „Gogo-Ort“ auf der Seite „Programmoptionen“.</translation>
    </message>
    <message>
        <source>There are no sound files in %1 or the folders in it.</source>
        <translation>In %1 und den Ordnern darin gibt es keine Audiodateien.</translation>
    </message>
    <message>
        <source>%1 is on a FAT or exFAT file system, which cannot hold these names (no : ? &quot; * &lt; &gt; | \ or control characters, no dot or space at the end, and only UTF-8). Rename these files or folders, or choose another output directory, then try again.

%2</source>
        <translation>%1 liegt auf einem FAT- oder exFAT-Dateisystem, das diese Namen nicht aufnehmen kann (kein : ? &quot; * &lt; &gt; | \ und keine Steuerzeichen, kein Punkt und kein Leerzeichen am Ende, und nur UTF-8). Benennen Sie diese Dateien oder Ordner um oder wählen Sie einen anderen Ausgabeordner, und versuchen Sie es dann noch einmal.

%2</translation>
    </message>
    <message>
        <source>The output directory %1 is not a folder. Choose another one on the Gogo options tab.</source>
        <translation>Der Ausgabeordner %1 ist kein Ordner. Wählen Sie auf der Registerkarte „Gogo-Optionen“ einen anderen.</translation>
    </message>
    <message>
        <source>The output directory %1 cannot be written to (%2). Choose another one on the Gogo options tab.</source>
        <translation>In den Ausgabeordner %1 kann nicht geschrieben werden (%2). Wählen Sie auf der Registerkarte „Gogo-Optionen“ einen anderen.</translation>
    </message>
    <message>
        <source>The output directory %1 does not exist and cannot be made: %2 (%3). Choose another one on the Gogo options tab.</source>
        <translation>Den Ausgabeordner %1 gibt es nicht, und er kann nicht angelegt werden: %2 (%3). Wählen Sie auf der Registerkarte „Gogo-Optionen“ einen anderen.</translation>
    </message>
    <message>
        <source>These MP3 files would be encoded into themselves, so they are skipped:

%1

Choose an output directory to encode them again.</source>
        <translation>Diese MP3-Dateien würden in sich selbst kodiert und werden deshalb übersprungen:

%1

Wählen Sie einen Ausgabeordner, um sie erneut zu kodieren.</translation>
    </message>
    <message>
        <source>Skip them</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>From %1: added %2, left out %3 (files already in the list, and MP3s that other sound files there would make).</source>
        <translation>Aus %1: %2 hinzugefügt, %3 ausgelassen (Dateien, die schon in der Liste stehen, und MP3s, die andere Klangdateien dort erzeugen würden).</translation>
    </message>
</context>
</TS>
