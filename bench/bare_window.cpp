// The benchmark's baseline (suite_start_bench): a bare Qt program that shows one empty window, and writes
// "painted" on its output once its first paint has reached the window.
//     bare_window WIDTH HEIGHT TITLE
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted) return;
        m_painted = true;
        // Once this event has been handled the painted picture is on its way to the window.
        QTimer::singleShot(0, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    Window window;
    window.setWindowTitle(args.value(3, QStringLiteral("bare window")));
    window.setFixedSize(args.value(1, QStringLiteral("640")).toInt(),
                        args.value(2, QStringLiteral("480")).toInt());
    window.show();
    return application.exec();
}
