// The update check, a 50 MB package download from a loopback server and the
// hand-over to the real updater, as the main window runs them: the UI thread
// only starts the steps and takes their results, so its event loop must keep
// turning. A 1 ms timer on it records the longest gap between two turns.
// Each run does it twice, interleaved: the window's way (the updater's answer
// awaited on a worker thread) and, as the yardstick, the same steps with the
// answer awaited on the UI thread. The updater checks the package again
// before it answers; it is then called off, so the bench goes on.
// Run: quorvel_update_download_bench [RUNS]; prints each run and the medians.

#include "ReleaseEntry.h"
#include "PendingRelease.h"
#include "ReleaseFeed.h"
#include "ReleaseSigner.h"
#include "UpdateExe.h"
#include "UpdateManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

constexpr qint64 PackageBytes = 50 * 1000 * 1000;

// Serves the files of a folder at /releases/NAME over HTTP/1.1 from a thread
// of its own, one connection at a time, with sendfile: the server costs the
// measured thread nothing.
class LoopbackFileServer {
public:
    explicit LoopbackFileServer(const QString& folder)
        : _folder(QFile::encodeName(folder))
    {
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listener, 8) != 0
            || getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::perror("loopback server");
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { Serve(); });
    }

    ~LoopbackFileServer()
    {
        shutdown(_listener, SHUT_RDWR);
        _thread.join();
        close(_listener);
    }

    QString Url() const { return u"http://127.0.0.1:%1/releases"_s.arg(_port); }

private:
    void Serve()
    {
        for (int client; (client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; close(client)) {
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t read = recv(client, buffer, sizeof buffer, 0);
                if (read <= 0)
                    break;
                request.append(buffer, read);
            }
            const QByteArray path = request.split(' ').value(1);
            const int file = path.startsWith("/releases/") && !path.contains("..")
                ? open(QByteArray(_folder + path.mid(9)).constData(), O_RDONLY | O_CLOEXEC)
                : -1;
            struct stat status{};
            if (file < 0 || fstat(file, &status) != 0) {
                const QByteArray missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                send(client, missing.constData(), missing.size(), MSG_NOSIGNAL);
                continue;
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qint64(status.st_size))
                + "\r\nConnection: close\r\n\r\n";
            send(client, head.constData(), head.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            while (offset < status.st_size && sendfile(client, file, &offset, status.st_size - offset) > 0) {
            }
            close(file);
        }
    }

    QByteArray _folder;
    int _listener = -1;
    quint16 _port = 0;
    std::thread _thread;
};

// A signed release of PackageBytes random bytes in folder/feed, and a key
// pair in folder.
QByteArray MakeFeed(const QString& folder)
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* pem = BIO_new_file(QFile::encodeName(folder + u"/key.pem"_s).constData(), "w");
    PEM_write_bio_PrivateKey(pem, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(pem);
    unsigned char* der = nullptr;
    const int derLength = i2d_PUBKEY(key, &der);
    const QByteArray publicKey = QByteArray(reinterpret_cast<const char*>(der), derLength).toBase64();
    OPENSSL_free(der);
    EVP_PKEY_free(key);

    QDir().mkpath(folder + u"/feed"_s);
    QByteArray package(PackageBytes, Qt::Uninitialized);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(package.data()), package.size() / 4);
    QFile file(folder + u"/feed/quorvel-2.0.0.zip"_s);
    file.open(QIODevice::WriteOnly);
    file.write(package);
    file.close();
    const QByteArray sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    ReleaseEntry entry{*SemanticVersion::Parse(u"2.0.0"_s), u"quorvel-2.0.0.zip"_s, PackageBytes, sha256, {}};
    entry.Signature = ReleaseSigner::Sign(entry, folder + u"/key.pem"_s);
    QFile feed(folder + u"/feed/releases.json"_s);
    feed.open(QIODevice::WriteOnly);
    feed.write(ReleaseFeed::Serialize({entry}));
    return publicKey;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QByteArray publicKey = MakeFeed(dir.path());
    QDir().mkpath(dir.filePath(u"install/1.0.0"_s));
    QFile manifest(dir.filePath(u"install/install.json"_s));
    manifest.open(QIODevice::WriteOnly);
    manifest.write(R"({"app": "quorvel"})");
    manifest.close();
    std::optional<VelopackLocator> locator = VelopackLocator::FromExecutable(dir.filePath(u"install/1.0.0/quorvel"_s), publicKey, {});
    locator->UpdaterPath = QStringLiteral(QUORVEL_UPDATER);
    LoopbackFileServer server(dir.filePath(u"feed"_s));

    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    const auto startTicking = [&] {
        longestGapNs = 0;
        sinceTick.start();
        ticker.start();
    };

    // The yardstick: the same loop with nothing else to do, as long as a download takes.
    startTicking();
    QTimer::singleShot(150, &app, &QCoreApplication::quit);
    app.exec();
    ticker.stop();
    std::printf("idle event loop: longest gap %.2f ms in 150 ms\n", double(longestGapNs) / 1e6);

    // One run: check, download and hand over, the answer awaited on a worker
    // thread or on the UI thread. Returns false when a step failed.
    struct Figures {
        double Stall = 0;
        double Total = 0;
        double HandOver = 0;
    };
    const auto run = [&](bool onWorker, Figures& figures) {
        QDir(locator->PackagesDirectory).removeRecursively();
        QElapsedTimer total;
        QElapsedTimer handOver;
        total.start();
        startTicking();
        bool ok = false;
        std::int64_t updater = 0;
        auto manager = std::make_shared<UpdateManager>(UpdateManager::CreateSimpleSource(server.Url()), locator);
        const auto handedOver = [&](std::int64_t id) {
            figures.HandOver = double(handOver.nsecsElapsed()) / 1e6;
            updater = id;
            ok = true;
        };
        manager->CheckForUpdatesAsync()
            .then(&app, [manager](const std::optional<UpdateInfo>& info) { return manager->DownloadUpdatesAsync(*info); })
            .unwrap()
            .then(&app, [&, manager] {
                const ReleaseEntry release = PendingRelease::Read(locator->PackagesDirectory).value();
                handOver.start();
                if (onWorker)
                    return UpdateExe::ApplyAsync(*locator, release, false, locator->ProcessId, true, {}).then(&app, handedOver);
                handedOver(UpdateExe::Apply(*locator, release, false, locator->ProcessId, true, {}));
                return QtFuture::makeReadyFuture();
            })
            .unwrap()
            .onFailed(&app, [](const std::exception& error) { std::fprintf(stderr, "failed: %s\n", error.what()); })
            // A few more turns, so that a stall at the very end is counted.
            .then(&app, [&app] { QTimer::singleShot(20, &app, &QCoreApplication::quit); });
        app.exec();
        ticker.stop();
        if (updater > 0)
            UpdateExe::CallOff(updater);
        // A gap includes the timer's own 1 ms interval.
        figures.Stall = double(longestGapNs) / 1e6;
        figures.Total = double(total.nsecsElapsed()) / 1e6;
        return ok;
    };

    std::vector<double> stalls[2];
    std::vector<double> totals[2];
    std::vector<double> handOvers[2];
    const char* const names[2] = {"answer on a worker thread", "answer on the UI thread"};
    for (int i = 0; i < runs; ++i) {
        for (int way = 0; way < 2; ++way) {
            Figures figures;
            if (!run(way == 0, figures))
                return 1;
            stalls[way].push_back(figures.Stall);
            totals[way].push_back(figures.Total);
            handOvers[way].push_back(figures.HandOver);
            std::printf("run %d, %s: check + 50 MB download + hand-over %.0f ms (hand-over %.0f ms), longest UI thread gap %.2f ms\n",
                        i + 1, names[way], figures.Total, figures.HandOver, figures.Stall);
        }
    }
    for (int way = 0; way < 2; ++way) {
        std::printf("median of %d, %s: check + 50 MB download + hand-over %.0f ms (hand-over %.0f ms), longest UI thread gap %.2f ms%s\n",
                    runs, names[way], Median(totals[way]), Median(handOvers[way]), Median(stalls[way]),
                    way == 0 ? " (goal: at most 16 ms)" : "");
    }
    return 0;
}
