// The installer's texts in Simplified Chinese, in the words of Chinese
// Windows dialogs: the Alt+ key follows the word in parentheses
// ("下一步(&N) >"), a button named in a sentence stands in quotation marks
// ("“浏览”"), punctuation is full-width, and a space parts Chinese text from
// a name or number put in. The notes added after another sentence open with
// no space, as Chinese sentences follow each other without one.
#include "programs/installer/strings/Languages.h"

namespace zki {

const TInstallerStrings kInstallerStringsZh = {
    .WindowTitle = "%1 安装程序",
    .TargetLabel = "目标位置：",
    .InstallingLabel = "正在安装：",
    .Preparing = "正在准备…",
    .CancelButton = "取消",
    .CancellingButton = "正在取消…",
    .CloseButton = "关闭",
    .ConsoleBegin = "正在将“%1”安装到 %2",
    .InstalledMessage = "%1 已安装到 %2。",
    .NotEnoughSpace = "%1 空间不足：文件需要 %2 字节，可用空间为 %3 字节；未做任何更改",
    .InstalledAtRestart = "%1 已安装到 %2。部分文件正在使用中：请重新启动 Windows 以完成安装。",
    .CancelledMessage = "%1 的安装已取消。未安装任何内容。",
    .FailedMessage = "安装失败：%1",
    .RemovedMessage = "已从 %2 中删除 %1。",
    .LeftAloneNote = "列表中位于该目录之外的 %1 个名称未做处理。",
    .UninstallFailed = "卸载失败：%1",
    .UninstallTitle = "%1 卸载程序",
    .RemovingLabel = "正在删除：",
    .ConsoleUninstallBegin = "正在从 %2 中删除“%1”",
    .UninstallQuestion = "要从 %2 中删除 %1 及其所有文件吗？",
    .UserFilesNote = "并非由安装程序安装的文件仍保留在 %1 中。",
    .UninstallCancelled = "未删除 %1。",
    .FilesInUse = "以下文件正被其他程序使用，因此现在无法替换：\n"
                  "%1\n"
                  "请关闭使用这些文件的程序，然后单击“重试”。单击“取消”将不做任何更改。",
    .FilesInUseSilent = "文件正被其他程序使用，未做任何更改：\n%1",
    .BackButton = "< 上一步(&B)",
    .NextButton = "下一步(&N) >",
    .InstallButton = "安装(&I)",
    .FinishButton = "完成(&F)",
    .YesButton = "是(&Y)",
    .NoButton = "否(&N)",
    .RetryButton = "重试(&R)",
    .WelcomeHeading = "欢迎使用 %1 安装程序",
    .WelcomeText = "安装程序将在此计算机上安装 %1。\n\n单击“下一步”继续，或单击“取消”退出安装程序而不安装任何内容。",
    .LicenseHeading = "许可协议",
    .LicenseIntro = "安装 %1 之前，请阅读其许可条款。",
    .LicenseAccept = "我接受许可协议中的条款(&A)",
    .FolderHeading = "安装文件夹",
    .FolderIntro = "%1 将安装到以下文件夹。若要选择其他文件夹，请单击“浏览”。",
    .UpgradeIntro = "此文件夹中已安装 %1 的早期版本。将在此文件夹中更新该版本。",
    .BrowseButton = "浏览(&R)…",
    .BrowseTitle = "选择要将 %1 安装到的文件夹：",
    .SpaceNeeded = "所需空间：%1",
    .SpaceFree = "可用空间：%1",
    .SpaceUnknown = "未知",
    .FolderNotAbsolute = "请输入文件夹的完整路径，例如 C:\\Programs\\Example。",
    .FolderNoSpace = "此驱动器上的可用空间不足。",
    .SizeBytes = "%1 字节",
    .SizeKilobytes = "%1 KB",
    .SizeMegabytes = "%1 MB",
    .SizeGigabytes = "%1 GB",
    .DecimalSeparator = ".",
    .ProgressHeading = "正在安装 %1",
    .FinishHeading = "安装完成",
    .FailedHeading = "安装未完成",
    .RunCheckbox = "运行 %1(&R)",
    .ShortcutsNote = "快捷方式位于“开始”菜单中的 %1 下。",
    .RunFailed = "无法启动 %1。",
    .UninstallHeading = "正在卸载 %1",
    .UninstalledHeading = "卸载完成",
    .UninstallFailedHeading = "卸载未完成",
    .ScopeHeading = "安装范围",
    .ScopeIntro = "请选择为谁安装 %1。",
    .ScopeCurrentUser = "仅为我安装(&M)",
    .ScopeAllUsers = "为所有用户安装（需要管理员权限）(&A)",
    .ComponentsHeading = "组件",
    .ComponentsIntro = "请勾选要安装的 %1 的部分。",
    .TasksHeading = "附加任务",
    .TasksIntro = "请选择安装程序除复制 %1 的文件之外还要执行的操作。",
};

}  // namespace zki
