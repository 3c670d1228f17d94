#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QProcess* Start(const QStringList& arguments)
{
    auto* process = new QProcess();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process->setProcessEnvironment(environment);
    process->start(QString::fromUtf8(QUORVEL_EXECUTABLE), arguments);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

} // namespace

TEST(Program, AnInstallerHookEndsTheProcessWithExitCodeZero)
{
    for (const QString& hook : {u"--veloapp-install"_s, u"--squirrel-uninstall"_s}) {
        std::unique_ptr<QProcess> process(Start({hook, u"1.2.3"_s}));
        ASSERT_TRUE(process->waitForFinished(10000)) << hook.toStdString();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
}

TEST(Program, OtherArgumentsStartTheWindowAsUsual)
{
    // Qt's own options among them: they reach no Qt object either.
    const QStringList argumentSets[] = {
        {u"--no-such-option"_s, u"--veloapp-install"_s},
        {u"-platform"_s, u"nonexistent"_s},
        {u"-platformpluginpath"_s, u"/nonexistent"_s},
        {u"-reverse"_s, u"-style"_s, u"nonexistent"_s},
    };
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& arguments : argumentSets)
        processes.emplace_back(Start(arguments));

    // Still running well after start-up: the window is up and waiting for
    // the user. They all started together, so the first wait covers them all.
    for (std::size_t i = 0; i < processes.size(); ++i) {
        QProcess& process = *processes[i];
        EXPECT_FALSE(process.waitForFinished(i == 0 ? 1500 : 0))
            << argumentSets[i].join(u' ').toStdString() << ": " << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished(10000);
    }
}
