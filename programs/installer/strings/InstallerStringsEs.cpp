// The installer's texts in Spanish, in the words of Spanish Windows dialogs
// ("< &Atrás", "&Siguiente >", "Cancelar"). The licence box takes its key
// from "A&cepto" because "< &Atrás" holds A on the same page. Sizes use a
// decimal comma.
#include "programs/installer/strings/Languages.h"

namespace zki {

const TInstallerStrings kInstallerStringsEs = {
    .WindowTitle = "Instalación de %1",
    .TargetLabel = "Destino:",
    .InstallingLabel = "Instalando:",
    .Preparing = "Preparando…",
    .CancelButton = "Cancelar",
    .CancellingButton = "Cancelando…",
    .CloseButton = "Cerrar",
    .ConsoleBegin = "Instalando «%1» en %2",
    .InstalledMessage = "%1 se ha instalado en %2.",
    .NotEnoughSpace = "no hay espacio suficiente para %1: los archivos necesitan %2 bytes y hay %3 bytes libres; "
                      "no se ha cambiado nada",
    .InstalledAtRestart = "%1 se ha instalado en %2. Algunos de sus archivos estaban en uso: reinicie Windows para "
                          "terminar.",
    .InstalledNeedsRestart = "%1 se ha instalado en %2. Reinicie Windows para terminar.",
    .CancelledMessage = "Se ha cancelado la instalación de %1. No se ha instalado nada.",
    .FailedMessage = "Error en la instalación: %1",
    .RemovedMessage = "%1 se ha quitado de %2.",
    .LeftAloneNote = " No se han tocado %1 nombres de la lista que están fuera del directorio.",
    .UninstallFailed = "Error en la desinstalación: %1",
    .UninstallTitle = "Desinstalación de %1",
    .RemovingLabel = "Quitando:",
    .ConsoleUninstallBegin = "Quitando «%1» de %2",
    .UninstallQuestion = "¿Desea quitar %1 y todos sus archivos de %2?",
    .UserFilesNote = " Los archivos que no se instalaron permanecen en %1.",
    .UninstallCancelled = "%1 no se ha quitado.",
    .FilesInUse = "Otro programa está usando estos archivos, por lo que no se pueden reemplazar ahora:\n"
                  "%1\n"
                  "Cierre los programas que los usan y haga clic en Reintentar. Cancelar no cambia nada.",
    .FilesInUseSilent = "archivos en uso por otro programa, no se ha cambiado nada:\n%1",
    .BackButton = "< &Atrás",
    .NextButton = "&Siguiente >",
    .InstallButton = "&Instalar",
    .FinishButton = "&Finalizar",
    .YesButton = "&Sí",
    .NoButton = "&No",
    .RetryButton = "&Reintentar",
    .WelcomeHeading = "Bienvenido a la instalación de %1",
    .WelcomeText = "Se instalará %1 en este equipo.\n\nHaga clic en «Siguiente» para continuar o en «Cancelar» para "
                   "salir de la instalación sin instalar nada.",
    .LicenseHeading = "Contrato de licencia",
    .LicenseIntro = "Lea los términos de licencia de %1 antes de instalarlo.",
    .LicenseAccept = "A&cepto los términos del contrato de licencia",
    .FolderHeading = "Carpeta de instalación",
    .FolderIntro = "%1 se instalará en la carpeta siguiente. Para elegir otra carpeta, haga clic en Examinar.",
    .UpgradeIntro = "En esta carpeta hay instalada una versión anterior de %1. Se actualizará en ella.",
    .BrowseButton = "&Examinar…",
    .BrowseTitle = "Elija la carpeta en la que desea instalar %1:",
    .SpaceNeeded = "Espacio necesario: %1",
    .SpaceFree = "Espacio disponible: %1",
    .SpaceUnknown = "desconocido",
    .FolderNotAbsolute = "Escriba la ruta completa de una carpeta, por ejemplo C:\\Programas\\Ejemplo.",
    .FolderNoSpace = "No hay suficiente espacio libre en esta unidad.",
    .SizeBytes = "%1 bytes",
    .SizeKilobytes = "%1 KB",
    .SizeMegabytes = "%1 MB",
    .SizeGigabytes = "%1 GB",
    .DecimalSeparator = ",",
    .ProgressHeading = "Instalando %1",
    .FinishHeading = "Instalación completada",
    .FailedHeading = "Instalación no completada",
    .RunCheckbox = "&Ejecutar %1",
    .ShortcutsNote = "Los accesos directos están en el menú Inicio, en %1.",
    .RunFailed = "No se pudo iniciar %1.",
    .UninstallHeading = "Desinstalando %1",
    .UninstalledHeading = "Desinstalación completada",
    .UninstallFailedHeading = "Desinstalación no completada",
    .ScopeHeading = "Ámbito de la instalación",
    .ScopeIntro = "Elija para quién se instala %1.",
    .ScopeCurrentUser = "Instalar solo para &mí",
    .ScopeAllUsers = "Instalar para &todos los usuarios (derechos de administrador)",
    .ComponentsHeading = "Componentes",
    .ComponentsIntro = "Marque las partes de %1 que se instalarán.",
    .TasksHeading = "Tareas adicionales",
    .TasksIntro = "Elija lo que hace el programa de instalación además de copiar los archivos de %1.",
    .WindowsTooOld = "%1 necesita Windows %2 o posterior; este equipo tiene Windows %3. No se ha cambiado nada.",
    .WindowsTooNew = "%1 admite Windows hasta %2; este equipo tiene Windows %3. No se ha cambiado nada.",
    .PrerequisiteProgress = "Instalando %1\u2026",
    .PrerequisiteFailed = "%1, que este paquete necesita, terminó con el código %2; no se ha instalado nada",
    .PrerequisiteNotStarted = "%1, que este paquete necesita, no se pudo iniciar (%2); no se ha instalado nada",
    .ActionFailedNote = " %1, ejecutado antes de la desinstalación, falló (%2); la desinstalación continuó.",
    .FilesInUseClose = "Otro programa está usando estos archivos, por lo que no se pueden reemplazar ahora:\n%1\nEl "
                       "programa de instalación puede cerrar los programas %2 y volver a iniciarlos después. O "
                       "ciérrelos usted y elija Reintentar. Cancelar no cambia nada.",
    .CloseProgramsButton = "&Cerrarlos y continuar",
    .AnotherInstallRunning =
        "Hay otra instalación de %1 en curso. Espere a que termine y vuelva a intentarlo. No se ha cambiado nada.",
    .NewerInstalled = "%1 %2 está instalado y es más reciente que la versión %3 de este paquete. No se ha cambiado "
                      "nada (inicie el paquete con /ALLOWDOWNGRADE para instalar la versión anterior).",
    .DowngradeQuestion = "%1 %2 está instalado y es más reciente que la versión %3 de este paquete.\n\n¿Reemplazarlo "
                         "por la versión anterior %3?",
    .HelpHeading = "El programa de instalación acepta estas opciones:",
    .HelpExitCodes = "Códigos de salida:",
    .ConsoleExtractBegin = "Extrayendo «%1» en %2",
    .ExtractingLabel = "Extrayendo:",
    .ExtractHeading = "Extrayendo %1",
    .ExtractedMessage = "Los archivos de %1 se han extraído en %2. No se ha instalado nada.",
    .ExtractedHeading = "Extracción completada",
    .ExtractFailedHeading = "Extracción no completada",
    .ExtractCancelled = "Se canceló la extracción de %1. %2 no ha cambiado.",
    .ExtractFailed = "Error en la extracción: %1",
};

}  // namespace zki
