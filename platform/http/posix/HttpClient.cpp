#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <cstdint>
#include <mutex>

#include "platform/http/HttpProxy.h"
#include "platform/http/HttpReply.h"
#include "platform/http/HttpReplyLimit.h"
#include "platform/run/Errors.h"
#include "platform/run/StopSignal.h"

namespace zs {
namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw ECurlError("libcurl konnte nicht initialisiert werden");
    });
}

struct CurlDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList MakeHeaderList(std::initializer_list<std::string> lines) {
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* extended = curl_slist_append(list, line.c_str());
        if (extended == nullptr) {
            curl_slist_free_all(list);
            throw ECurlError("out of memory");
        }
        list = extended;
    }
    return HeaderList(list);
}

// The service or the way to it is down for now: the next run may get through. A name that
// does not resolve counts too, since a resolver that is down looks the same.
bool Unreachable(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct HttpClient::Impl {
    CurlHandle curl;
    HeaderList getHeaders;
    HeaderList postHeaders;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string body;
    std::string statusLine;
    std::string proxy;
    std::string timeoutText;
    std::size_t maxReplyBytes;
    bool tooLarge = false;

    explicit Impl(const HttpClientOptions& options)
        : timeoutText(
              "Verbindungsaufbau höchstens " + std::to_string(options.connectTimeout.count()) +
              " s, ohne Fortschritt höchstens " + std::to_string(options.stallTimeout.count()) +
              " s" +
              (options.totalTimeout.count() > 0
                   ? ", insgesamt höchstens " + std::to_string(options.totalTimeout.count()) + " s"
                   : std::string()) +
              " (ZEITSYNC_HTTP_TIMEOUT)"),
          maxReplyBytes(options.maxReplyBytes) {
        InitCurlOnce();
        curl.reset(curl_easy_init());
        if (!curl)
            throw ECurlError("libcurl konnte nicht initialisiert werden");
        getHeaders = MakeHeaderList({"Accept: " + options.accept});
        // An empty value keeps curl from adding its form Content-Type to the POST.
        postHeaders = MakeHeaderList({"Accept: " + options.accept, "Content-Type:"});

        set(CURLOPT_ERRORBUFFER, errorBuffer);
        set(CURLOPT_USERAGENT, options.userAgent.c_str());
        set(CURLOPT_PROTOCOLS_STR, "https");
        // Set, even empty, it keeps libcurl from reading no_proxy itself: HttpProxy alone
        // decides, so that the proxy the run names is the one it used.
        set(CURLOPT_NOPROXY, "");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        // An empty file name switches on the in-memory cookie store without reading a file.
        set(CURLOPT_COOKIEFILE, "");
        // Held as long first: or-ing the enum values directly makes gcc narrow the operands
        // back to the enum and warn under -Wconversion.
        constexpr long tlsMin = CURL_SSLVERSION_TLSv1_2;
        constexpr long tlsMax = CURL_SSLVERSION_MAX_TLSv1_2;
        set(CURLOPT_SSLVERSION, tlsMin | tlsMax);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty())
            set(CURLOPT_CAINFO, options.caFile.c_str());
        set(CURLOPT_WRITEFUNCTION, &Impl::onBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        set(CURLOPT_HEADERDATA, this);
        // libcurl waits forever by default; a service that accepts and never answers must not
        // hold an unattended run.
        set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));
        // A byte now and then is progress; only a limit on the whole request ends a trickle.
        set(CURLOPT_TIMEOUT, static_cast<long>(options.totalTimeout.count()));
        // A reply that announces a length over the limit is refused before its body is read;
        // one without a length (chunked) is stopped in onBody once it grows past it.
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
        // Called about once a second even while nothing arrives: the way a stop signal ends a
        // waiting request.
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    }

    template <typename T>
    void set(CURLoption option, T value) {
        const CURLcode rc = curl_easy_setopt(curl.get(), option, value);
        if (rc != CURLE_OK)
            throw ECurlError(curl_easy_strerror(rc));
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (size * count > impl->maxReplyBytes - impl->body.size()) {
            // Anything but the number of bytes given makes curl abort the transfer.
            impl->tooLarge = true;
            return 0;
        }
        if (impl->body.empty())
            impl->reserveAnnouncedLength();
        impl->body.append(data, size * count);
        return size * count;
    }

    // A large reply grown by doubling holds the old and the new buffer at once, briefly twice
    // its own size; with the announced length it is allocated once. A length beyond any real
    // reply is not trusted.
    void reserveAnnouncedLength() {
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0 && static_cast<std::uint64_t>(length) <= maxReplyBytes)
            body.reserve(static_cast<size_t>(length));
    }

    static int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return StopSignal::Received() != 0 ? 1 : 0;
    }

    // Each response (an interim 1xx one too) starts with its status line; the last one counts.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            static_cast<Impl*>(self)->statusLine = line;
        }
        return size * count;
    }

    // The proxy is chosen here rather than by libcurl from the environment, so that the run
    // knows which one it used and can name it; an empty one means a direct connection.
    void chooseProxy(const std::string& url) {
        const auto chosen = HttpProxy::For(url);
        set(CURLOPT_PROXY, chosen ? chosen->Url().c_str() : "");
        // Always a tunnel, so that TLS stays between the program and the service.
        set(CURLOPT_HTTPPROXYTUNNEL, chosen ? 1L : 0L);
        proxy = chosen ? chosen->Description() : std::string();
    }

    // The status of the proxy's answer to CONNECT; 0 when it gave none (not reached, or the
    // tunnel of an earlier request was used).
    long tunnelStatus() const {
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &status);
        return status;
    }

    // Every failure through a proxy names it: before the tunnel stood, as the one that failed;
    // after, as the way (a proxy that opens TLS shows as an untrusted certificate). A proxy
    // that refused with a status needs somebody (permission, credentials); one that did not
    // answer, or whose way on failed (5xx), may pass by itself.
    void nameProxy(ECurlError& error, const std::string& message, bool temporary) const {
        const long status = tunnelStatus();
        if (status >= 200 && status <= 299) {
            error = ECurlError(message + " (über Proxy " + proxy + ")");
            if (temporary)
                error.setTemporary();
            return;
        }
        error = ECurlError("Proxy " + proxy + ": " +
                           (status >= 300 ? "CONNECT mit HTTP " + std::to_string(status) +
                                                " abgelehnt (" + message + ")"
                                          : message));
        if (status == 407)
            error.setHint(kProxyCredentialsHint);
        else if (status >= 300 && status <= 499)
            error.setHint(kProxyRefusedHint);
        else if (temporary || status >= 500)
            error.setTemporary();
    }

    [[noreturn]] void throwFailure(CURLcode rc) const {
        std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc);
        if (rc == CURLE_OPERATION_TIMEDOUT)
            message = "Zeitüberschreitung (" + timeoutText + "): " + message;
        const bool temporary = rc == CURLE_OPERATION_TIMEDOUT || Unreachable(rc);
        ECurlError error(message);
        if (!proxy.empty())
            nameProxy(error, message, temporary);
        else if (temporary)
            error.setTemporary();
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
            error.setHint(kUntrustedCertificateHint);
        throw error;
    }

    std::string perform(const std::string& url) {
        set(CURLOPT_URL, url.c_str());
        chooseProxy(url);
        body.clear();
        statusLine.clear();
        tooLarge = false;
        errorBuffer[0] = '\0';
        const CURLcode rc = curl_easy_perform(curl.get());
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            StopSignal::ThrowIfReceived();
        if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && tooLarge)) {
            std::string().swap(body);
            throw ECurlError(ReplyTooLargeMessage(maxReplyBytes));
        }
        if (rc != CURLE_OK)
            throwFailure(rc);
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            throw EHttpError(statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine,
                             status);
        const char* contentType = nullptr;
        curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
        return DecodeReply(std::move(body), contentType != nullptr ? contentType : "");
    }
};

std::string HttpClient::proxy() const {
    return impl_->proxy;
}

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>(options)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::string HttpClient::get(const std::string& url) {
    Impl& i = *impl_;
    i.set(CURLOPT_HTTPGET, 1L);
    i.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    i.set(CURLOPT_FRESH_CONNECT, 0L);
    i.set(CURLOPT_FORBID_REUSE, 0L);
    i.set(CURLOPT_HTTPHEADER, i.getHeaders.get());
    return i.perform(url);
}

std::string HttpClient::post(const std::string& url, std::string_view body) {
    Impl& i = *impl_;
    i.set(CURLOPT_POST, 1L);
    i.set(CURLOPT_POSTFIELDS, body.data());
    i.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // The service expects the upload as HTTP/1.0 on a connection of its own.
    i.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    i.set(CURLOPT_FRESH_CONNECT, 1L);
    i.set(CURLOPT_FORBID_REUSE, 1L);
    i.set(CURLOPT_HTTPHEADER, i.postHeaders.get());
    return i.perform(url);
}

}  // namespace zs
