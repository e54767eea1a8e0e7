// quoriprompt: asks through the process-wide prompts in a program without
// widgets (a QCoreApplication), as a console host of the control would,
// and prints what each prompt answered, one line each.
#include "platform/ui/Prompts.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Prompts& prompts = Prompts::current();
    prompts.message(QStringLiteral("提示"), QStringLiteral("DTU不在线,不能进行远程设置"));
    std::printf("message shown\n");
    std::printf("yes/no %s\n", prompts.confirmYesNo(QStringLiteral("确认"), QStringLiteral("继续吗？")) ? "yes" : "no");
    std::printf("input %s\n", prompts.input(QStringLiteral("输入"), QStringLiteral("端口")) ? "typed" : "cancelled");
    return 0;
}
