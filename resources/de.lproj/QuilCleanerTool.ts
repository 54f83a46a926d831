<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CleanerMessages</name>
    <message>
        <source>Please choose the product you want to remove.</source>
        <translation>Bitte wählen Sie das Produkt, das Sie entfernen möchten.</translation>
    </message>
    <message>
        <source>The selected product is not found installed on this machine.</source>
        <translation>Das gewählte Produkt ist auf diesem Computer nicht installiert.</translation>
    </message>
    <message>
        <source>The application list is empty. Please select at least one application to continue.</source>
        <translation>Die Liste der Programme ist leer. Bitte wählen Sie mindestens ein Programm, um fortzufahren.</translation>
    </message>
    <message>
        <source>Are you sure you want to remove the listed applications?</source>
        <translation>Möchten Sie die aufgeführten Programme wirklich entfernen?</translation>
    </message>
    <message>
        <source>Checking that the products are not running...</source>
        <translation>Es wird geprüft, dass die Produkte nicht laufen …</translation>
    </message>
    <message>
        <source>Korvath Quillar is running. Please close the application for all users and retry.</source>
        <translation>Korvath Quillar läuft. Bitte beenden Sie das Programm für alle Benutzer und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Quillar Refinex is running. Please close the application for all users and retry.</source>
        <translation>Quillar Refinex läuft. Bitte beenden Sie das Programm für alle Benutzer und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Korvath Quillar or Perusa is running within a Safari window. Please quit Safari and retry.</source>
        <translation>Korvath Quillar oder Perusa läuft in einem Safari-Fenster. Bitte beenden Sie Safari und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Korvath Application Manager is running. Please close the application and retry.</source>
        <translation>Korvath Application Manager läuft. Bitte beenden Sie das Programm und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Korvath Quillar Perusa is running. Please close the application for all users and retry.</source>
        <translation>Korvath Quillar Perusa läuft. Bitte beenden Sie das Programm für alle Benutzer und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>All selected applications were removed succssfully.</source>
        <translation>Alle gewählten Programme wurden erfolgreich entfernt.</translation>
    </message>
    <message>
        <source>An error occured in the uninstall process.</source>
        <translation>Beim Entfernen ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>The removal has finished, but not everything could be removed.</source>
        <translation>Das Entfernen ist abgeschlossen, aber nicht alles konnte entfernt werden.</translation>
    </message>
    <message>
        <source>Still installed: %@</source>
        <translation>Noch installiert: %@</translation>
    </message>
    <message>
        <source>Not removed: %@</source>
        <translation>Nicht entfernt: %@</translation>
    </message>
    <message>
        <source>Not removed: %@ (%@)</source>
        <translation>Nicht entfernt: %@ (%@)</translation>
    </message>
    <message>
        <source>and 1 more item not removed</source>
        <translation>und 1 weiteres Objekt nicht entfernt</translation>
    </message>
    <message>
        <source>and %d more items not removed</source>
        <translation>und %d weitere Objekte nicht entfernt</translation>
    </message>
    <message>
        <source>The log lists every item.</source>
        <translation>Das Protokoll führt jedes Objekt auf.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll zeigen</translation>
    </message>
    <message>
        <source>Processing (%d/%d)...</source>
        <translation>In Arbeit (%d/%d) …</translation>
    </message>
    <message>
        <source>Removing: %@...</source>
        <translation>Wird entfernt: %@ …</translation>
    </message>
    <message>
        <source>Processed (%d/%d)</source>
        <translation>Erledigt (%d/%d)</translation>
    </message>
    <message>
        <source>Done!</source>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>Looking for the copy that keeps the shared components...</source>
        <translation>Die Kopie, die die gemeinsamen Komponenten behält, wird gesucht …</translation>
    </message>
    <message>
        <source>Handing %@ over to %@...</source>
        <translation>Übergabe %@ an %@ …</translation>
    </message>
    <message>
        <source>Removing the shared folders that no copy needs any more...</source>
        <translation>Die gemeinsamen Ordner, die keine Kopie mehr braucht, werden entfernt …</translation>
    </message>
    <message>
        <source>Cleaning up after each person: %d of %d (%@)...</source>
        <translation>Aufräumen für jede Person: %d von %d (%@) …</translation>
    </message>
    <message>
        <source>Removing the helper...</source>
        <translation>Der Helfer wird entfernt …</translation>
    </message>
    <message>
        <source>the browser plug-ins</source>
        <translation>der Browser-Plug-ins</translation>
    </message>
    <message>
        <source>the Firefox extension</source>
        <translation>der Firefox-Erweiterung</translation>
    </message>
    <message>
        <source>the print components</source>
        <translation>der Druckkomponenten</translation>
    </message>
    <message>
        <source>the Word add-in</source>
        <translation>des Word-Add-ins</translation>
    </message>
    <message>
        <source>the PowerPoint add-in</source>
        <translation>des PowerPoint-Add-ins</translation>
    </message>
    <message>
        <source>the Excel add-in</source>
        <translation>des Excel-Add-ins</translation>
    </message>
    <message>
        <source>the shared components</source>
        <translation>der gemeinsamen Komponenten</translation>
    </message>
</context>
<context>
    <name>CleanerViewController</name>
    <message>
        <source>&lt;p&gt;It removes the copies you confirm, and everything their installers added: package receipts, preferences, support folders and caches, browser plug-ins and extensions, print components, Office add-ins, the updater and Korvath&apos;s application manager.&lt;/p&gt;&lt;p&gt;Where another copy of a product stays installed, the components that the copies share are handed over to that copy.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Before you continue:&lt;/b&gt;&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Quit Korvath Quillar, Korvath Perusa and every browser that shows PDF documents.&lt;/li&gt;&lt;li&gt;Keep a copy of anything you may need: removed items cannot be restored.&lt;/li&gt;&lt;li&gt;Have the name and password of an administrator of this Mac at hand.&lt;/li&gt;&lt;/ul&gt;</source>
        <translation>&lt;p&gt;Er entfernt die Kopien, die Sie bestätigen, und alles, was ihre Installationsprogramme hinzugefügt haben: Paketbelege, Einstellungen, Support-Ordner und Caches, Browser-Plug-ins und -Erweiterungen, Druckkomponenten, Office-Add-ins, das Update-Programm und den Application Manager von Korvath.&lt;/p&gt;&lt;p&gt;Bleibt eine andere Kopie eines Produkts installiert, werden die Komponenten, die die Kopien gemeinsam nutzen, an diese Kopie übergeben.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Bevor Sie fortfahren:&lt;/b&gt;&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Beenden Sie Korvath Quillar, Korvath Perusa und jeden Browser, der PDF-Dokumente anzeigt.&lt;/li&gt;&lt;li&gt;Sichern Sie alles, was Sie noch brauchen könnten: Entferntes lässt sich nicht wiederherstellen.&lt;/li&gt;&lt;li&gt;Halten Sie Namen und Passwort eines Administrators dieses Mac bereit.&lt;/li&gt;&lt;/ul&gt;</translation>
    </message>
    <message>
        <source>Search Again</source>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <source>Look for the installed copies once more</source>
        <translation>Noch einmal nach den installierten Kopien suchen</translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation>Aus der Liste nehmen</translation>
    </message>
    <message>
        <source>Keep the selected copy: it is not removed</source>
        <translation>Die gewählte Kopie behalten: Sie wird nicht entfernt</translation>
    </message>
    <message>
        <source>QuilCleanerTool</source>
        <translation>QuilCleanerTool</translation>
    </message>
    <message>
        <source>Welcome to QuilCleanerTool</source>
        <translation>Willkommen bei QuilCleanerTool</translation>
    </message>
    <message>
        <source>This assistant removes Korvath Quillar and Korvath Perusa from this Mac.</source>
        <translation>Dieser Assistent entfernt Korvath Quillar und Korvath Perusa von diesem Mac.</translation>
    </message>
    <message>
        <source>Licence Agreement</source>
        <translation>Lizenzvertrag</translation>
    </message>
    <message>
        <source>Please read the licence agreement. Click Agree to accept its terms and continue, or Disagree to quit.</source>
        <translation>Bitte lesen Sie den Lizenzvertrag. Klicken Sie auf „Zustimmen“, um seine Bedingungen anzunehmen und fortzufahren, oder auf „Ablehnen“, um das Programm zu beenden.</translation>
    </message>
    <message>
        <source>Choose the Products to Remove</source>
        <translation>Zu entfernende Produkte wählen</translation>
    </message>
    <message>
        <source>QuilCleanerTool looks for every installed copy of the products you choose, in the users&apos; Trash too. You confirm the copies on the next page; nothing is removed before then.</source>
        <translation>QuilCleanerTool sucht jede installierte Kopie der gewählten Produkte, auch im Papierkorb der Benutzer. Die Kopien bestätigen Sie auf der nächsten Seite; bis dahin wird nichts entfernt.</translation>
    </message>
    <message>
        <source>Confirm the Copies to Remove</source>
        <translation>Zu entfernende Kopien bestätigen</translation>
    </message>
    <message>
        <source>These copies were found and will be removed. To keep a copy, select it and click Remove from List; click Search Again to look once more.</source>
        <translation>Diese Kopien wurden gefunden und werden entfernt. Um eine Kopie zu behalten, wählen Sie sie und klicken Sie auf „Aus der Liste nehmen“; mit „Erneut suchen“ wird noch einmal gesucht.</translation>
    </message>
    <message>
        <source>Removing the Products</source>
        <translation>Die Produkte werden entfernt</translation>
    </message>
    <message>
        <source>The helper removes the copies with an administrator&apos;s rights. This can take a few minutes; the window stays open until it has finished.</source>
        <translation>Der Helfer entfernt die Kopien mit den Rechten eines Administrators. Das kann einige Minuten dauern; das Fenster bleibt geöffnet, bis er fertig ist.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Zustimmen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Starting the helper...</source>
        <translation>Der Helfer wird gestartet …</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll zeigen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>Products</name>
    <message>
        <source>Korvath Quillar</source>
        <translation>Korvath Quillar</translation>
    </message>
    <message>
        <source>The PDF editor, in every release track installed.</source>
        <translation>Der PDF-Editor, in jeder installierten Release-Linie.</translation>
    </message>
    <message>
        <source>Korvath Perusa</source>
        <translation>Korvath Perusa</translation>
    </message>
    <message>
        <source>The free PDF viewer.</source>
        <translation>Der kostenlose PDF-Viewer.</translation>
    </message>
</context>
<context>
    <name>RowArrayController</name>
    <message>
        <source>Application</source>
        <translation>Programm</translation>
    </message>
</context>
<context>
    <name>WizardPage</name>
    <message>
        <source>Introduction</source>
        <translation>Einführung</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>Products</source>
        <translation>Produkte</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Removal</source>
        <translation>Entfernen</translation>
    </message>
</context>
</TS>
