// The installer's texts in French, in the words of French Windows dialogs
// ("< &Précédent", "&Suivant >", "Annuler"). "P&arcourir…" takes its key
// from the second letter because "< &Précédent" holds P on the same page.
// Sizes use a decimal comma and the French units (octets, Ko, Mo, Go).
#include "programs/installer/strings/Languages.h"

namespace zki {

// Gives the installer's texts their French wording as one constant TInstallerStrings with
// designated initializers, kept in the order the members are declared, since C++ accepts no other
// order; a member that is not listed takes its default value. %1, %2 and %3 are filled in by the
// code that shows a text, so a translation can move them within a sentence but must keep each of
// them. The texts put a space before a colon, a semicolon or a question mark and inside « », as
// French writing does. An ampersand marks a control's keyboard key. Texts that start with a space
// are added after another sentence, and /ALLOWDOWNGRADE keeps the same spelling in every language.
const TInstallerStrings kInstallerStringsFr = {
    .WindowTitle = "Installation de %1",
    .TargetLabel = "Destination :",
    .InstallingLabel = "Installation en cours :",
    .Preparing = "Préparation…",
    .CancelButton = "Annuler",
    .CancellingButton = "Annulation…",
    .CloseButton = "Fermer",
    .ConsoleBegin = "Installation de « %1 » dans %2",
    .InstalledMessage = "%1 a été installé dans %2.",
    .NotEnoughSpace = "espace insuffisant pour %1 : les fichiers nécessitent %2 octets et %3 octets sont libres ; "
                      "rien n'a été modifié",
    .InstalledAtRestart = "%1 a été installé dans %2. Certains de ses fichiers étaient en cours d'utilisation : "
                          "redémarrez Windows pour terminer.",
    .InstalledNeedsRestart = "%1 a été installé dans %2. Redémarrez Windows pour terminer.",
    .CancelledMessage = "L'installation de %1 a été annulée. Rien n'a été installé.",
    .FailedMessage = "Échec de l'installation : %1",
    .RemovedMessage = "%1 a été supprimé de %2.",
    .LeftAloneNote = " %1 noms de la liste situés hors du dossier n'ont pas été touchés.",
    .UninstallFailed = "Échec de la désinstallation : %1",
    .UninstallTitle = "Désinstallation de %1",
    .RemovingLabel = "Suppression en cours :",
    .ConsoleUninstallBegin = "Suppression de « %1 » de %2",
    .UninstallQuestion = "Supprimer %1 et tous ses fichiers de %2 ?",
    .UserFilesNote = " Les fichiers qui n'ont pas été installés restent dans %1.",
    .UninstallCancelled = "%1 n'a pas été supprimé.",
    .FilesInUse = "Ces fichiers sont utilisés par un autre programme et ne peuvent pas être remplacés pour le "
                  "moment :\n"
                  "%1\n"
                  "Fermez les programmes qui les utilisent, puis cliquez sur Réessayer. Annuler ne modifie rien.",
    .FilesInUseSilent = "fichiers utilisés par un autre programme, rien n'a été modifié :\n%1",
    .BackButton = "< &Précédent",
    .NextButton = "&Suivant >",
    .InstallButton = "&Installer",
    .FinishButton = "&Terminer",
    .YesButton = "&Oui",
    .NoButton = "&Non",
    .RetryButton = "&Réessayer",
    .WelcomeHeading = "Bienvenue dans l’installation de %1",
    .WelcomeText = "%1 va être installé sur cet ordinateur.\n\nCliquez sur « Suivant » pour continuer, ou sur « "
                   "Annuler » pour quitter l’installation sans rien installer.",
    .LicenseHeading = "Contrat de licence",
    .LicenseIntro = "Veuillez lire les termes de la licence de %1 avant de l'installer.",
    .LicenseAccept = "J'&accepte les termes du contrat de licence",
    .FolderHeading = "Dossier d'installation",
    .FolderIntro = "%1 sera installé dans le dossier suivant. Pour choisir un autre dossier, cliquez sur Parcourir.",
    .UpgradeIntro = "Une version antérieure de %1 est installée dans ce dossier. Elle y sera mise à jour.",
    .BrowseButton = "P&arcourir…",
    .BrowseTitle = "Choisissez le dossier dans lequel installer %1 :",
    .SpaceNeeded = "Espace requis : %1",
    .SpaceFree = "Espace disponible : %1",
    .SpaceUnknown = "inconnu",
    .FolderNotAbsolute = "Entrez le chemin complet d'un dossier, par exemple C:\\Programmes\\Exemple.",
    .FolderNoSpace = "L'espace libre sur ce lecteur est insuffisant.",
    .SizeBytes = "%1 octets",
    .SizeKilobytes = "%1 Ko",
    .SizeMegabytes = "%1 Mo",
    .SizeGigabytes = "%1 Go",
    .DecimalSeparator = ",",
    .ProgressHeading = "Installation de %1",
    .FinishHeading = "Installation terminée",
    .FailedHeading = "Installation non terminée",
    .RunCheckbox = "&Lancer %1",
    .ShortcutsNote = "Les raccourcis se trouvent dans le menu Démarrer, sous %1.",
    .RunFailed = "Impossible de démarrer %1.",
    .UninstallHeading = "Désinstallation de %1",
    .UninstalledHeading = "Désinstallation terminée",
    .UninstallFailedHeading = "Désinstallation non terminée",
    .ScopeHeading = "Portée de l'installation",
    .ScopeIntro = "Choisissez pour qui %1 est installé.",
    .ScopeCurrentUser = "Installer pour &moi uniquement",
    .ScopeAllUsers = "Installer pour &tous les utilisateurs (droits d'administrateur)",
    .ComponentsHeading = "Composants",
    .ComponentsIntro = "Cochez les parties de %1 à installer.",
    .TasksHeading = "Tâches supplémentaires",
    .TasksIntro = "Choisissez ce que le programme d'installation fait en plus de copier les fichiers de %1.",
    .WindowsTooOld =
        "%1 nécessite Windows %2 ou une version ultérieure ; cet ordinateur a Windows %3. Rien n'a été modifié.",
    .WindowsTooNew = "%1 prend en charge Windows jusqu'à %2 ; cet ordinateur a Windows %3. Rien n'a été modifié.",
    .PrerequisiteProgress = "Installation de %1\u2026",
    .PrerequisiteFailed = "%1, nécessaire à ce paquet, s'est terminé avec le code %2 ; rien n'a été installé",
    .PrerequisiteNotStarted = "%1, nécessaire à ce paquet, n'a pas pu être démarré (%2) ; rien n'a été installé",
    .ActionFailedNote = " %1, exécuté avant la suppression, a échoué (%2) ; la suppression a continué.",
    .FilesInUseClose =
        "Ces fichiers sont utilisés par un autre programme et ne peuvent pas être remplacés pour le moment :\n%1\nLe "
        "programme d'installation peut fermer les programmes %2 et les redémarrer ensuite. Vous pouvez aussi les "
        "fermer vous-même, puis choisir Réessayer. Annuler ne modifie rien.",
    .CloseProgramsButton = "&Les fermer et continuer",
    .AnotherInstallRunning =
        "Une autre installation de %1 est en cours. Attendez qu’elle se termine, puis réessayez. Rien n’a été modifié.",
    .NewerInstalled = "%1 %2 est installé, une version plus récente que la version %3 de ce paquet. Rien n’a été "
                      "modifié (lancez le paquet avec /ALLOWDOWNGRADE pour installer l’ancienne version).",
    .DowngradeQuestion = "%1 %2 est installé, une version plus récente que la version %3 de ce paquet.\n\nLe remplacer "
                         "par l’ancienne version %3 ?",
    .HelpHeading = "Le programme d'installation accepte ces options :",
    .HelpExitCodes = "Codes de sortie :",
    .ConsoleExtractBegin = "Extraction de « %1 » dans %2",
    .ExtractingLabel = "Extraction en cours :",
    .ExtractHeading = "Extraction de %1",
    .ExtractedMessage = "Les fichiers de %1 ont été extraits dans %2. Rien n'a été installé.",
    .ExtractedHeading = "Extraction terminée",
    .ExtractFailedHeading = "Extraction non terminée",
    .ExtractCancelled = "L'extraction de %1 a été annulée. %2 est resté tel quel.",
    .ExtractFailed = "Échec de l'extraction : %1",
};

}  // namespace zki
