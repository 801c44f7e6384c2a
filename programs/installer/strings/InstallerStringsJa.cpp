// The installer's texts in Japanese, in the words of Japanese Windows
// dialogs: the Alt+ key follows the word in parentheses ("次へ(&N) >"), a
// button named in a sentence stands in brackets ("[参照]"), and a space
// parts Japanese text from a name or number put in. The notes added after
// another sentence open with no space, as Japanese sentences follow each
// other without one.
#include "programs/installer/strings/Languages.h"

namespace zki {

// A single constant TInstallerStrings holding every installer text in Japanese, set with
// designated initializers so each entry is matched to its field by name, not by position. The
// window fills the %N places through FillText: ShowPage passes WelcomeHeading with the package
// name for %1, so "Hello" gives "Hello セットアップへようこそ". Entries written over several lines are
// adjacent literals that the compiler joins with nothing between them, so each piece carries its
// own punctuation and "\n" breaks. Button texts go to BUTTON controls, where "(&N)" makes Alt+N
// press the button, while labels are made with SS_NOPREFIX.
const TInstallerStrings kInstallerStringsJa = {
    .WindowTitle = "%1 セットアップ",
    .TargetLabel = "インストール先:",
    .InstallingLabel = "インストール中:",
    .Preparing = "準備しています…",
    .CancelButton = "キャンセル",
    .CancellingButton = "キャンセルしています…",
    .CloseButton = "閉じる",
    .ConsoleBegin = "「%1」を %2 にインストールしています",
    .InstalledMessage = "%1 を %2 にインストールしました。",
    .NotEnoughSpace = "%1 の空き領域が足りません: ファイルには %2 バイトが必要ですが、空きは %3 バイトです。"
                      "何も変更していません",
    .InstalledAtRestart = "%1 を %2 にインストールしました。一部のファイルが使用中でした。"
                          "完了するには Windows を再起動してください。",
    .InstalledNeedsRestart = "%1 を %2 にインストールしました。完了するには Windows を再起動してください。",
    .CancelledMessage = "%1 のインストールはキャンセルされました。何もインストールされていません。",
    .FailedMessage = "インストールに失敗しました: %1",
    .RemovedMessage = "%1 を %2 から削除しました。",
    .LeftAloneNote = "一覧にあるフォルダー外の %1 個の名前には変更を加えていません。",
    .UninstallFailed = "アンインストールに失敗しました: %1",
    .UninstallTitle = "%1 アンインストール",
    .RemovingLabel = "削除中:",
    .ConsoleUninstallBegin = "「%1」を %2 から削除しています",
    .UninstallQuestion = "%1 とそのすべてのファイルを %2 から削除しますか?",
    .UserFilesNote = "インストールされたもの以外のファイルは %1 に残っています。",
    .UninstallCancelled = "%1 は削除されませんでした。",
    .FilesInUse = "次のファイルは別のプログラムが使用中のため、今は置き換えられません:\n"
                  "%1\n"
                  "これらを使用しているプログラムを閉じてから、[再試行] をクリックしてください。"
                  "[キャンセル] をクリックすると何も変更しません。",
    .FilesInUseSilent = "別のプログラムが使用中のファイルがあるため、何も変更していません:\n%1",
    .BackButton = "< 戻る(&B)",
    .NextButton = "次へ(&N) >",
    .InstallButton = "インストール(&I)",
    .FinishButton = "完了(&F)",
    .YesButton = "はい(&Y)",
    .NoButton = "いいえ(&N)",
    .RetryButton = "再試行(&R)",
    .WelcomeHeading = "%1 セットアップへようこそ",
    .WelcomeText = "このコンピューターに %1 をインストールします。\n\n続行するには [次へ] "
                   "をクリックしてください。何もインストールせずにセットアップを終了するには [キャンセル] "
                   "をクリックしてください。",
    .LicenseHeading = "使用許諾契約",
    .LicenseIntro = "%1 をインストールする前に、使用許諾契約の条項をお読みください。",
    .LicenseAccept = "使用許諾契約の条項に同意します(&A)",
    .FolderHeading = "インストール先フォルダー",
    .FolderIntro = "%1 を次のフォルダーにインストールします。別のフォルダーを選ぶには [参照] をクリックしてください。",
    .UpgradeIntro = "このフォルダーには %1 の以前のバージョンがインストールされています。このフォルダーで更新します。",
    .BrowseButton = "参照(&R)…",
    .BrowseTitle = "%1 をインストールするフォルダーを選んでください:",
    .SpaceNeeded = "必要な領域: %1",
    .SpaceFree = "空き領域: %1",
    .SpaceUnknown = "不明",
    .FolderNotAbsolute = "フォルダーの完全なパスを入力してください (例: C:\\Programs\\Example)。",
    .FolderNoSpace = "このドライブには十分な空き領域がありません。",
    .SizeBytes = "%1 バイト",
    .SizeKilobytes = "%1 KB",
    .SizeMegabytes = "%1 MB",
    .SizeGigabytes = "%1 GB",
    .DecimalSeparator = ".",
    .ProgressHeading = "%1 をインストールしています",
    .FinishHeading = "インストールが完了しました",
    .FailedHeading = "インストールは完了しませんでした",
    .RunCheckbox = "%1 を実行する(&R)",
    .ShortcutsNote = "ショートカットは [スタート] メニューの %1 にあります。",
    .RunFailed = "%1 を起動できませんでした。",
    .UninstallHeading = "%1 をアンインストールしています",
    .UninstalledHeading = "アンインストールの完了",
    .UninstallFailedHeading = "アンインストールは完了しませんでした",
    .ScopeHeading = "インストールの対象",
    .ScopeIntro = "%1 をインストールする対象を選んでください。",
    .ScopeCurrentUser = "自分だけにインストールする(&M)",
    .ScopeAllUsers = "すべてのユーザーにインストールする (管理者権限)(&A)",
    .ComponentsHeading = "コンポーネント",
    .ComponentsIntro = "インストールする %1 の部分をチェックしてください。",
    .TasksHeading = "追加のタスク",
    .TasksIntro = "%1 のファイルのコピー以外にセットアップが行うことを選んでください。",
    .WindowsTooOld = "%1 には Windows %2 以降が必要です。このコンピューターは Windows %3 です。何も変更していません。",
    .WindowsTooNew =
        "%1 が対応する Windows は %2 までです。このコンピューターは Windows %3 です。何も変更していません。",
    .PrerequisiteProgress = "%1 をインストールしています\u2026",
    .PrerequisiteFailed = "このパッケージに必要な %1 がコード %2 で終了しました。何もインストールしていません",
    .PrerequisiteNotStarted = "このパッケージに必要な %1 を開始できませんでした (%2)。何もインストールしていません",
    .ActionFailedNote = " 削除の前に実行した %1 が失敗しました (%2)。削除は続行しました。",
    .FilesInUseClose = "次のファイルは別のプログラムが使用中のため、今は置き換えられません:\n%1\nセットアップは %2 "
                       "を閉じて、後で再び起動できます。または自分で閉じてから [再試行] を選んでください。[キャンセル] "
                       "では何も変更しません。",
    .CloseProgramsButton = "閉じて続行(&C)",
    .AnotherInstallRunning =
        "%1 の別のインストールが実行中です。終了するまで待ってから、もう一度お試しください。何も変更していません。",
    .NewerInstalled = "%1 %2 がインストールされています。これはこのパッケージのバージョン %3 "
                      "より新しいバージョンです。何も変更していません (古いバージョンをインストールするには "
                      "/ALLOWDOWNGRADE を付けてパッケージを開始してください)。",
    .DowngradeQuestion = "%1 %2 がインストールされています。これはこのパッケージのバージョン %3 "
                         "より新しいバージョンです。\n\n古いバージョン %3 で置き換えますか?",
    .HelpHeading = "セットアップで使用できるスイッチ:",
    .HelpExitCodes = "終了コード:",
    .ConsoleExtractBegin = "「%1」を %2 に展開しています",
    .ExtractingLabel = "展開中:",
    .ExtractHeading = "%1 を展開しています",
    .ExtractedMessage = "%1 のファイルを %2 に展開しました。何もインストールされていません。",
    .ExtractedHeading = "展開が完了しました",
    .ExtractFailedHeading = "展開は完了しませんでした",
    .ExtractCancelled = "%1 の展開はキャンセルされました。%2 は変更されていません。",
    .ExtractFailed = "展開に失敗しました: %1",
};

}  // namespace zki
