/*
 * Opens a TCP connection to a server and runs a client-side Schannel TLS 1.2 handshake over it
 * only far enough to obtain the server's certificate, which is returned as an owned handle.
 * Connect tries each resolved address with a non-blocking connect bounded by select, then makes
 * the socket blocking with send and receive time-outs. The handshake loop then alternates
 * InitializeSecurityContextW with sending its tokens and reading server bytes. Socket, Handshake
 * and the handles release the socket, credential, context and address list on every exit,
 * exceptions included. Each failure becomes an EWinHttpError through Fail, naming the step.
 */
#include "platform/http/win/TlsProbe.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <string>
#include <utility>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs::win {
namespace {

// Takes a Winsock, GetAddrInfoW or SECURITY_STATUS code alike and turns it into system text; it
// never returns.
[[noreturn]] void Fail(const std::string& step, long code) {
    throw EWinHttpError("TLS-Prüfung: " + step + ": Fehler " + ErrorText(static_cast<DWORD>(code)));
}

void StartWinsock() {
    // The static lambda runs WSAStartup once per process and keeps its result, so a failed start
    // makes every later call fail with the same code without trying again.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        Fail("WSAStartup", started);
}

// Owns one socket and closes it on destruction; move assignment swaps, so the moved-from object
// closes the old socket in its own destructor.
class Socket {
  public:
    Socket() = default;
    explicit Socket(SOCKET s) : s_(s) {}
    ~Socket() {
        if (s_ != INVALID_SOCKET)
            closesocket(s_);
    }
    Socket(Socket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }
    SOCKET get() const { return s_; }

  private:
    SOCKET s_ = INVALID_SOCKET;
};

// Deleter for the address list, so it is freed on every exit from Connect, Fail included.
struct AddressesFree {
    void operator()(ADDRINFOW* list) const noexcept { FreeAddrInfoW(list); }
};

// A connection within `connectMs`, the first address that answers; blocking afterwards, with
// `stallMs` as the limit of every send and receive.
Socket Connect(const std::wstring& host, unsigned short port, DWORD connectMs, DWORD stallMs) {
    ADDRINFOW hints{};
    // AF_UNSPEC returns both IPv4 and IPv6 addresses, tried in the order they are listed.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* raw = nullptr;
    if (const int rc = GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &raw))
        Fail("Name " + Narrow(host) + " auflösen", rc);
    const std::unique_ptr<ADDRINFOW, AddressesFree> list(raw);
    // Holds the error of the latest address tried, which the final Fail reports.
    long lastError = WSAETIMEDOUT;
    for (const ADDRINFOW* a = list.get(); a != nullptr; a = a->ai_next) {
        Socket s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
        if (s.get() == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        // Non-blocking, so connect returns at once with WSAEWOULDBLOCK and select can bound the
        // wait by connectMs.
        ioctlsocket(s.get(), FIONBIO, &nonBlocking);
        if (connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            lastError = WSAGetLastError();
            continue;
        }
        // Winsock's select puts a finished connect in the writable set and a refused one in the
        // failed set; SO_ERROR tells which.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s.get(), &writable);
        FD_SET(s.get(), &failed);
        // Example: connectMs 2500 gives 2 s and 500000 µs.
        timeval limit{static_cast<long>(connectMs / 1000),
                      static_cast<long>(connectMs % 1000) * 1000};
        int error = 0;
        int size = sizeof error;
        if (select(0, nullptr, &writable, &failed, &limit) != 1 ||
            getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
                0 ||
            error != 0) {
            // A select that timed out or failed leaves error at 0, which is recorded as
            // WSAETIMEDOUT.
            lastError = error != 0 ? error : WSAETIMEDOUT;
            continue;
        }
        nonBlocking = 0;
        ioctlsocket(s.get(), FIONBIO, &nonBlocking);
        // On Windows these options take a DWORD in milliseconds and bound each blocking send and
        // recv of the handshake.
        const DWORD timeout = stallMs;
        setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        // Sockets of failed attempts are closed by their destructors at each continue.
        return s;
    }
    Fail("Verbindung zu " + Narrow(host) + ":" + std::to_string(port), lastError);
}

void SendAll(const Socket& s, const char* data, unsigned long size) {
    while (size > 0) {
        // send may take only part of the data, so the loop moves past what was sent; a zero or
        // negative result fails the run.
        const int n = send(s.get(), data, static_cast<int>(size), 0);
        if (n <= 0)
            Fail("Senden", WSAGetLastError());
        data += n;
        size -= static_cast<unsigned long>(n);
    }
}

// Schannel's handles, released with the object.
struct Handshake {
    CredHandle credentials{};
    CtxtHandle context{};
    // The flags record which handles were obtained, so the destructor releases only those, the
    // context before the credentials it was made from.
    bool haveCredentials = false;
    bool haveContext = false;
    ~Handshake() {
        if (haveContext)
            DeleteSecurityContext(&context);
        if (haveCredentials)
            FreeCredentialsHandle(&credentials);
    }
};

// Sends the token Schannel produced, if any, and frees it.
void SendToken(const Socket& s, SecBuffer& token) {
    if (token.pvBuffer == nullptr)
        return;
    const unsigned long size = token.cbBuffer;
    void* buffer = token.pvBuffer;
    // Clearing the pointer first leaves the caller nothing to free; the buffer is freed here on
    // both paths.
    token.pvBuffer = nullptr;
    try {
        SendAll(s, static_cast<const char*>(buffer), size);
    } catch (...) {
        FreeContextBuffer(buffer);
        throw;
    }
    FreeContextBuffer(buffer);
}

}  // namespace

CertificateHandle ServerCertificate(const std::wstring& host, unsigned short port, DWORD connectMs,
                                    DWORD stallMs) {
    StartWinsock();
    const Socket s = Connect(host, port, connectMs, stallMs);

    Handshake h;
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // The certificate is checked by the caller, against its own certificates.
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    // AcquireCredentialsHandleW takes a non-const package name, hence the mutable copy.
    wchar_t package[] = UNISP_NAME_W;
    SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                  nullptr, nullptr, &h.credentials, nullptr);
    if (status != SEC_E_OK)
        Fail("AcquireCredentialsHandle", status);
    h.haveCredentials = true;

    // ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate each output token, which is why every
    // out.pvBuffer is given to FreeContextBuffer; ISC_REQ_MANUAL_CRED_VALIDATION keeps Schannel
    // from rejecting the certificate itself.
    constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                               ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                               ISC_REQ_MANUAL_CRED_VALIDATION;
    std::wstring target = host;
    // Server bytes not yet taken by Schannel, kept across reads.
    std::string received;
    // The client speaks first, so the first pass reads nothing.
    bool needMore = false;
    for (;;) {
        if (needMore) {
            char buffer[16384];
            const int n = recv(s.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                Fail("Handschlag mit " + Narrow(host), n == 0 ? WSAECONNRESET : WSAGetLastError());
            received.append(buffer, static_cast<std::size_t>(n));
        }
        // The empty second buffer lets Schannel report, as SECBUFFER_EXTRA, bytes beyond the
        // message it took.
        SecBuffer in[2] = {
            {static_cast<unsigned long>(received.size()), SECBUFFER_TOKEN, received.data()},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
        ULONG attributes = 0;
        // The first call creates the context from the target name with no input; later calls
        // continue it with the received bytes.
        status = InitializeSecurityContextW(&h.credentials, h.haveContext ? &h.context : nullptr,
                                            h.haveContext ? nullptr : target.data(), kRequest, 0, 0,
                                            h.haveContext ? &inDesc : nullptr, 0,
                                            h.haveContext ? nullptr : &h.context, &outDesc,
                                            &attributes, nullptr);
        h.haveContext = true;
        // An incomplete record leaves received intact, so the next pass appends to it and Schannel
        // sees the whole message.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needMore = true;
            continue;
        }
        if (status == SEC_E_OK) {
            // A final token from the last step is freed without being sent; no application data
            // follows.
            if (out.pvBuffer != nullptr)
                FreeContextBuffer(out.pvBuffer);
            break;
        }
        // SEC_I_INCOMPLETE_CREDENTIALS, a request for a client certificate, is handled like
        // SEC_I_CONTINUE_NEEDED, so the handshake goes on without one.
        if (status != SEC_I_CONTINUE_NEEDED && status != SEC_I_INCOMPLETE_CREDENTIALS) {
            if (out.pvBuffer != nullptr)
                FreeContextBuffer(out.pvBuffer);
            Fail("Handschlag mit " + Narrow(host), status);
        }
        SendToken(s, out);
        // What the server sent beyond this step stays for the next one.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0)
            received.erase(0, received.size() - in[1].cbBuffer);
        else
            received.clear();
        // Example: 5000 bytes held and 1200 reported as extra erase the first 3800; received is
        // not empty, so the next pass feeds the 1200 without reading.
        needMore = received.empty();
    }

    PCCERT_CONTEXT certificate = nullptr;
    // The certificate context returned must be freed, which CertificateHandle does with
    // CertFreeCertificateContext.
    status = QueryContextAttributesW(&h.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || certificate == nullptr)
        Fail("Zertifikat von " + Narrow(host), status);
    return CertificateHandle(certificate);
}

}  // namespace zs::win
