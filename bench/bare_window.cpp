// The benchmark's baseline (suite_start_bench): a bare Qt program that shows one empty window.
//     bare_window WIDTH HEIGHT TITLE
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    QWidget window;
    window.setWindowTitle(args.value(3, QStringLiteral("bare window")));
    window.setFixedSize(args.value(1, QStringLiteral("640")).toInt(),
                        args.value(2, QStringLiteral("480")).toInt());
    window.show();
    return application.exec();
}
