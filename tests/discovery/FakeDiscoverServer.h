#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A one-page HTTP server on a loopback address and port 9720, run by the test's
// event loop: every GET gets the same reply, or waits until Release when held.
class TFakeDiscoverServer : public QObject
{
public:
    TFakeDiscoverServer(const QString& AAddress, int ACode, QByteArray ABody);

    bool Listening() const { return FServer.isListening(); }
    QString ErrorText() const { return FServer.errorString(); }
    void Hold() { FHold = true; }
    void Release();

    // Request lines ("GET /zaq/api/1/discover HTTP/1.1") seen so far.
    QList<QByteArray> Requests;
    int Answered = 0;

private:
    void Read(QTcpSocket* ASocket);
    void Answer(QTcpSocket* ASocket);

    QTcpServer FServer;
    int FCode;
    QByteArray FBody;
    bool FHold = false;
    QList<QTcpSocket*> FHeld;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// The document a server answers, with the given software serial number.
QByteArray DiscoverDoc(const QByteArray& ASerial, const QByteArray& AModel = "ZAQ2");
