#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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
    std::unique_ptr<QProcess> process(Start({u"--no-such-option"_s, u"--veloapp-install"_s}));
    // Still running well after start-up: the window is up and waiting for the user.
    EXPECT_FALSE(process->waitForFinished(1500)) << process->readAllStandardError().toStdString();
    process->kill();
    process->waitForFinished(10000);
}
