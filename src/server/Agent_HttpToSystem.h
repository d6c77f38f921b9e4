#pragma once

#include "core/Agent.h"
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "net/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One HTTP request to a server's system API on a worker thread. The base's own
// body is a plain GET that records a reply only when it succeeds.
class TAgent_HttpToSystem_Base : public TAgentOf<TAgent_HttpToSystem_Base>
{
public:
    explicit TAgent_HttpToSystem_Base(QString AUrl);

    const QString& Url() const { return FUrl; }
    bool Success() const { return FSuccess; }
    const QByteArray& Response() const { return FResponse; }
    // -1 when no reply arrived.
    std::int32_t ResponseCode() const { return FResponseCode; }
    // The status line on success, the reason phrase on failure.
    const QString& ResponseText() const { return FResponseText; }

    std::int32_t Tag() const { return FTag; }
    void SetTag(std::int32_t AValue) { FTag = AValue; }
    void* TagObject() const { return FTagObject; }
    void SetTagObject(void* AValue) { FTagObject = AValue; }
    const QString& TagString() const { return FTagString; }
    void SetTagString(const QString& AValue) { FTagString = AValue; }

    // Before start(); tests shorten them.
    void SetLimits(const THttpLimits& ALimits) { FLimits = ALimits; }

protected:
    void Execute() override;

    // Sends the request (POST when ABody is given) and fills the outcome
    // fields by the success rule. An abandoned agent stops its request.
    bool Request(const std::optional<QByteArray>& ABody);

    // The reply body as document text: UTF-8, a byte-order mark dropped.
    QString ResponseAsText() const;

private:
    QString FUrl;
    bool FSuccess = false;
    QByteArray FResponse;
    std::int32_t FResponseCode = 0;
    QString FResponseText;
    std::int32_t FTag = 0;
    void* FTagObject = nullptr;
    QString FTagString;
    THttpLimits FLimits;
};

// Gives the members of the family a callback that receives their own type.
template <class TSelf>
using THttpAgentOf = TAgentOf<TSelf, TAgent_HttpToSystem_Base>;

// Keeps the reply body as text.
class TAgent_HttpToText : public THttpAgentOf<TAgent_HttpToText>
{
public:
    explicit TAgent_HttpToText(const QString& AUrl);
    // POST of the text as UTF-8; an empty text means GET.
    TAgent_HttpToText(const QString& AUrl, const QString& APost);
    // POST of the bytes; none means GET.
    TAgent_HttpToText(const QString& AUrl, std::optional<QByteArray> AMS);

    const std::optional<QByteArray>& Data_ToPost() const { return FData_ToPost; }
    // Set only on success.
    const QString* Data_Received() const { return FData_Received.get(); }
    std::unique_ptr<QString> TakeData_Received() { return std::move(FData_Received); }

protected:
    void Execute() override;

private:
    std::optional<QByteArray> FData_ToPost;
    std::unique_ptr<QString> FData_Received;
};

// Reads the reply body as a T document. A successful reply that is no T
// document still succeeds and leaves the received T at its defaults.
template <class T>
class TAgent_HttpToSystem : public THttpAgentOf<TAgent_HttpToSystem<T>>
{
    using TBase = THttpAgentOf<TAgent_HttpToSystem<T>>;

public:
    explicit TAgent_HttpToSystem(const QString& AUrl) : TBase(AUrl) {}
    // POST of APost saved as a document under the root "Configuration", taken
    // here on the caller's thread; none means GET.
    TAgent_HttpToSystem(const QString& AUrl, const TDOX_Base* APost) : TBase(AUrl)
    {
        if (APost)
            FData_ToPost = APost->SaveTo_Bytes();
    }

    const std::optional<QByteArray>& Data_ToPost() const { return FData_ToPost; }
    // Set only on success.
    T* Data_Received() const { return FData_Received.get(); }
    std::unique_ptr<T> TakeData_Received() { return std::move(FData_Received); }
    void SetData_Received(std::unique_ptr<T> AValue) { FData_Received = std::move(AValue); }

protected:
    void Execute() override
    {
        if (!this->Request(FData_ToPost))
            return;
        auto received = std::make_unique<T>();
        received->LoadFrom_String(this->ResponseAsText());
        FData_Received = std::move(received);
    }

private:
    std::optional<QByteArray> FData_ToPost;
    std::unique_ptr<T> FData_Received;
};
