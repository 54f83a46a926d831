<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CleanerMessages</name>
    <message>
        <source>Please choose the product you want to remove.</source>
        <translation>Bitte wählen Sie das Produkt, das Sie entfernen möchten.</translation>
    </message>
</context>
<context>
    <name>CleanerViewController</name>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
</context>
</TS>
