// The installer's texts in German, in the words of German Windows dialogs
// ("< &Zurück", "&Weiter >", "Abbrechen"). Sizes use a decimal comma.
#include "programs/installer/strings/Languages.h"

namespace zki {

const TInstallerStrings kInstallerStringsDe = {
    .WindowTitle = "Installation von %1",
    .TargetLabel = "Zielordner:",
    .InstallingLabel = "Wird installiert:",
    .Preparing = "Wird vorbereitet…",
    .CancelButton = "Abbrechen",
    .CancellingButton = "Wird abgebrochen…",
    .CloseButton = "Schließen",
    .ConsoleBegin = "„%1“ wird in %2 installiert",
    .InstalledMessage = "%1 wurde in %2 installiert.",
    .NotEnoughSpace = "nicht genügend Speicherplatz für %1: Die Dateien benötigen %2 Bytes, frei sind %3 Bytes; "
                      "es wurde nichts geändert",
    .InstalledAtRestart = "%1 wurde in %2 installiert. Einige Dateien waren in Gebrauch: Starten Sie Windows neu, "
                          "um die Installation abzuschließen.",
    .InstalledNeedsRestart = "%1 wurde in %2 installiert. Starten Sie Windows neu, um die Installation abzuschließen.",
    .CancelledMessage = "Die Installation von %1 wurde abgebrochen. Es wurde nichts installiert.",
    .FailedMessage = "Die Installation ist fehlgeschlagen: %1",
    .RemovedMessage = "%1 wurde aus %2 entfernt.",
    .LeftAloneNote = " %1 aufgeführte Namen außerhalb des Ordners blieben unverändert.",
    .UninstallFailed = "Die Deinstallation ist fehlgeschlagen: %1",
    .UninstallTitle = "Deinstallation von %1",
    .RemovingLabel = "Wird entfernt:",
    .ConsoleUninstallBegin = "„%1“ wird aus %2 entfernt",
    .UninstallQuestion = "Möchten Sie %1 mit allen zugehörigen Dateien aus %2 entfernen?",
    .UserFilesNote = " Dateien, die nicht installiert wurden, bleiben in %1 erhalten.",
    .UninstallCancelled = "%1 wurde nicht entfernt.",
    .FilesInUse = "Diese Dateien werden von einem anderen Programm verwendet und können jetzt nicht ersetzt werden:\n"
                  "%1\n"
                  "Schließen Sie die Programme, die sie verwenden, und klicken Sie dann auf „Wiederholen“. "
                  "„Abbrechen“ ändert nichts.",
    .FilesInUseSilent = "Dateien werden von einem anderen Programm verwendet, es wurde nichts geändert:\n%1",
    .BackButton = "< &Zurück",
    .NextButton = "&Weiter >",
    .InstallButton = "&Installieren",
    .FinishButton = "&Fertig stellen",
    .YesButton = "&Ja",
    .NoButton = "&Nein",
    .RetryButton = "&Wiederholen",
    .WelcomeHeading = "Willkommen bei der Installation von %1",
    .WelcomeText = "%1 wird auf diesem Computer installiert.\n\nKlicken Sie auf „Weiter“, um fortzufahren, oder auf "
                   "„Abbrechen“, um die Installation zu beenden, ohne etwas zu installieren.",
    .LicenseHeading = "Lizenzvereinbarung",
    .LicenseIntro = "Bitte lesen Sie die Lizenzbedingungen von %1, bevor Sie das Programm installieren.",
    .LicenseAccept = "Ich &akzeptiere die Bedingungen der Lizenzvereinbarung",
    .FolderHeading = "Installationsordner",
    .FolderIntro = "%1 wird in den folgenden Ordner installiert. Klicken Sie auf „Durchsuchen“, um einen anderen "
                   "Ordner auszuwählen.",
    .UpgradeIntro = "In diesem Ordner ist eine frühere Version von %1 installiert. Sie wird dort aktualisiert.",
    .BrowseButton = "&Durchsuchen…",
    .BrowseTitle = "Wählen Sie den Ordner, in den %1 installiert werden soll:",
    .SpaceNeeded = "Erforderlicher Speicherplatz: %1",
    .SpaceFree = "Verfügbarer Speicherplatz: %1",
    .SpaceUnknown = "unbekannt",
    .FolderNotAbsolute = "Geben Sie den vollständigen Pfad eines Ordners ein, z. B. C:\\Programme\\Beispiel.",
    .FolderNoSpace = "Auf diesem Laufwerk ist nicht genügend freier Speicherplatz vorhanden.",
    .SizeBytes = "%1 Bytes",
    .SizeKilobytes = "%1 KB",
    .SizeMegabytes = "%1 MB",
    .SizeGigabytes = "%1 GB",
    .DecimalSeparator = ",",
    .ProgressHeading = "%1 wird installiert",
    .FinishHeading = "Installation abgeschlossen",
    .FailedHeading = "Installation nicht abgeschlossen",
    .RunCheckbox = "%1 &starten",
    .ShortcutsNote = "Die Verknüpfungen befinden sich im Startmenü unter %1.",
    .RunFailed = "%1 konnte nicht gestartet werden.",
    .UninstallHeading = "%1 wird deinstalliert",
    .UninstalledHeading = "Deinstallation abgeschlossen",
    .UninstallFailedHeading = "Deinstallation nicht abgeschlossen",
    .ScopeHeading = "Installationsumfang",
    .ScopeIntro = "Wählen Sie, für wen %1 installiert wird.",
    .ScopeCurrentUser = "Nur für &mich installieren",
    .ScopeAllUsers = "Für &alle Benutzer installieren (Administratorrechte)",
    .ComponentsHeading = "Komponenten",
    .ComponentsIntro = "Wählen Sie die Teile von %1, die installiert werden.",
    .TasksHeading = "Zusätzliche Aufgaben",
    .TasksIntro = "Wählen Sie, was Setup außer dem Kopieren der Dateien von %1 tut.",
    .WindowsTooOld = "%1 benötigt Windows %2 oder neuer; dieser Computer hat Windows %3. Es wurde nichts geändert.",
    .WindowsTooNew = "%1 unterstützt Windows bis %2; dieser Computer hat Windows %3. Es wurde nichts geändert.",
    .PrerequisiteProgress = "%1 wird installiert\u2026",
    .PrerequisiteFailed = "%1, das dieses Paket benötigt, endete mit Code %2; es wurde nichts installiert",
    .PrerequisiteNotStarted =
        "%1, das dieses Paket benötigt, konnte nicht gestartet werden (%2); es wurde nichts installiert",
    .ActionFailedNote = " %1, vor dem Entfernen ausgeführt, ist fehlgeschlagen (%2); das Entfernen wurde fortgesetzt.",
    .FilesInUseClose = "Diese Dateien werden von einem anderen Programm verwendet und können jetzt nicht ersetzt "
                       "werden:\n%1\nSetup kann die Programme %2 schließen und danach wieder starten. Oder schließen "
                       "Sie sie selbst und wählen Sie Wiederholen. Abbrechen ändert nichts.",
    .CloseProgramsButton = "&Schließen und fortfahren",
    .AnotherInstallRunning = "Eine andere Installation von %1 läuft gerade. Warten Sie, bis sie beendet ist, und "
                             "versuchen Sie es dann erneut. Es wurde nichts geändert.",
    .NewerInstalled = "%1 %2 ist installiert und neuer als die Version %3 dieses Pakets. Es wurde nichts geändert "
                      "(starten Sie das Paket mit /ALLOWDOWNGRADE, um die ältere Version zu installieren).",
    .DowngradeQuestion =
        "%1 %2 ist installiert und neuer als die Version %3 dieses Pakets.\n\nDurch die ältere Version %3 ersetzen?",
    .HelpHeading = "Setup kennt diese Schalter:",
    .HelpExitCodes = "Exitcodes:",
    .ConsoleExtractBegin = "„%1“ wird nach %2 entpackt",
    .ExtractingLabel = "Wird entpackt:",
    .ExtractHeading = "%1 wird entpackt",
    .ExtractedMessage = "Die Dateien von %1 wurden nach %2 entpackt. Es wurde nichts installiert.",
    .ExtractedHeading = "Entpacken abgeschlossen",
    .ExtractFailedHeading = "Entpacken nicht abgeschlossen",
    .ExtractCancelled = "Das Entpacken von %1 wurde abgebrochen. %2 ist unverändert.",
    .ExtractFailed = "Das Entpacken ist fehlgeschlagen: %1",
};

}  // namespace zki
