/*
 * A minimal HTTP responder for tests. Each accepted socket is read until a blank line ends its
 * headers. Its request line is then recorded, and the fixed status and body are written before the
 * socket is closed. While held, completed requests wait in FHeld until Release answers them all.
 * DiscoverDoc builds the XML body a server returns.
 */
#include "FakeDiscoverServer.h"

TFakeDiscoverServer::TFakeDiscoverServer(const QString& AAddress, int ACode, QByteArray ABody) : FCode(ACode), FBody(std::move(ABody))
{
    // The result of listen is not checked here; callers check Listening and ErrorText.
    FServer.listen(QHostAddress(AAddress), 9720);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            // Parenting each socket to the server deletes the sockets along with it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        }
    });
}

void TFakeDiscoverServer::Read(QTcpSocket* ASocket)
{
    QByteArray& buffer = FBuffers[ASocket];
    buffer += ASocket->readAll();
    // Headers can arrive in pieces, so each socket's buffer grows until the blank line appears;
    // anything after the headers is dropped by the clear.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Requests.append(buffer.left(buffer.indexOf("\r\n")));
    buffer.clear();
    if (FHold)
        FHeld.append(ASocket);
    else
        Answer(ASocket);
}

void TFakeDiscoverServer::Release()
{
    FHold = false;
    // std::exchange empties FHeld before any socket is answered.
    for (QTcpSocket* socket : std::exchange(FHeld, {}))
        Answer(socket);
}

void TFakeDiscoverServer::Answer(QTcpSocket* ASocket)
{
    const QByteArray reason = FCode == 200 ? "OK" : FCode == 204 ? "No Content" : FCode == 404 ? "Not Found" : "Status";
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(FCode) + ' ' + reason + "\r\n";
    // A 204 reply carries neither Content-Length nor a body.
    if (FCode != 204)
        reply += "Content-Length: " + QByteArray::number(FBody.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (FCode != 204)
        reply += FBody;
    ASocket->write(reply);
    ASocket->disconnectFromHost();
    ++Answered;
}

QByteArray DiscoverDoc(const QByteArray& ASerial, const QByteArray& AModel)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><Configuration><discovered_zaq "
           "software_serial_number=\""
        + ASerial + "\" hardware_serial_number=\"HW-" + ASerial + "\" model=\"" + AModel
        + "\" software_version=\"2.1.0.7\"/></Configuration>";
}
