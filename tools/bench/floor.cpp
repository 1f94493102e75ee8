// The floor a zeitsync run's speed is measured against: it runs the statements a traced run
// ran (ZEITSYNC_TRACE), with the same parameters, in the same transactions, with the same
// commits, straight through the Firebird client — and does nothing else: no service, no reply
// to read, no booking rules. A run's wall time over this program's on the same database is
// what the program itself costs on top of the database's work.
//
//   zeitsync-floor TRACE DATABASE
//
// DATABASE is a copy of the file the traced run started from, opened with the traced run's
// engine settings and ISC_USER (default SYSDBA). Prints to standard error how many statements
// ran and how many of them failed; a statement that failed in the traced run fails here too.
//
// The trace, native byte order; u32 numbers, "bytes" a u32 length and that many bytes:
//   'A' conn config            attach              'D' conn            detach
//   'T' conn work tpb          start a transaction 'K' conn work       commit
//   'R' conn work              roll back           'I' conn sql        execute unprepared
//   'P' conn stmt sql          prepare             'U' stmt            free
//   'L' stmt n {type subType length charSet scale}*n   the input message's layout
//   'B' stmt index bytes       a blob for parameter `index` of the next run
//   'X' stmt message           execute             'O' stmt message    open a cursor
//   'F' stmt                   fetch a row         'C' stmt            close the cursor
// `work` is 1 for a unit of work, 0 for the attachment's autocommit transaction; statements
// run in the unit of work while one is open.

#include <firebird/Interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/firebird/FbLeakSuppressions.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return zs::fb::kLeakSuppressions;
}

extern "C" const char* __lsan_default_options() {
    return zs::fb::kLeakOptions;
}
#endif

namespace {

using namespace Firebird;

IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

struct Releaser {
    template <class T>
    void operator()(T* p) const noexcept {
        p->release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

struct Disposer {
    template <class T>
    void operator()(T* p) const noexcept {
        p->dispose();
    }
};

constexpr unsigned kBlobChunk = 32'000;

// Reads the trace event by event as the replay goes, so that the floor holds no more of it than
// a buffer's worth: its memory does not grow with the trace, which the program never held. The
// buffer is its own so that a number costs a copy, not a locked call into the stream.
class TraceReader {
  public:
    explicit TraceReader(const char* path) : file_(std::fopen(path, "rb")) {
        if (!file_)
            throw std::runtime_error(std::string("cannot read the trace ") + path);
    }

    // Reads the next event's tag; false at the end of the trace.
    bool next(char& tag) {
        if (pos_ == end_ && !refill())
            return false;
        tag = static_cast<char>(buffer_[pos_++]);
        return true;
    }
    std::uint32_t number() {
        std::uint32_t n;
        take(&n, sizeof n);
        return n;
    }
    std::string bytes() {
        std::string b(number(), '\0');
        take(b.data(), b.size());
        return b;
    }

  private:
    struct Closer {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    void take(void* into, std::size_t n) {
        auto* out = static_cast<unsigned char*>(into);
        while (n > 0) {
            if (pos_ == end_ && !refill())
                throw std::runtime_error("the trace ends inside an event");
            const std::size_t part = std::min(n, end_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, part);
            pos_ += part;
            out += part;
            n -= part;
        }
    }

    bool refill() {
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
        pos_ = 0;
        if (std::ferror(file_.get()))
            throw std::runtime_error("the trace cannot be read");
        return end_ > 0;
    }

    std::unique_ptr<std::FILE, Closer> file_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(1 << 16);
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

struct Connection {
    Ref<IAttachment> attachment;
    Ref<ITransaction> autocommit;
    Ref<ITransaction> work;

    ITransaction* current() const { return work ? work.get() : autocommit.get(); }
};

struct Statement {
    Connection* connection = nullptr;
    Ref<IStatement> statement;
    Ref<IMessageMetadata> declared;
    Ref<IMessageMetadata> input;
    unsigned inputLength = 0;
    Ref<IMessageMetadata> output;
    std::vector<unsigned char> row;
    /// Offsets of the output's blob columns and of their null flags.
    std::vector<std::pair<unsigned, unsigned>> blobColumns;
    Ref<IResultSet> cursor;
    std::map<std::uint32_t, std::string> blobs;
};

class Floor {
  public:
    Floor(TraceReader& trace, std::string database)
        : trace_(trace),
          database_(std::move(database)),
          status_(Master()->getStatus()),
          st_(status_.get()) {}

    void run() {
        for (char tag = 0; trace_.next(tag);)
            step(tag);
    }

    void report() const {
        std::fprintf(stderr, "zeitsync-floor: statements=%lu failed=%lu commits=%lu\n", statements_,
                     failed_, commits_);
    }

  private:
    // Every field is read into its own variable first: the order in which a call's arguments
    // are evaluated is unspecified.
    void step(char tag) {
        const std::uint32_t id = trace_.number();
        switch (tag) {
            case 'A':
                attach(id, trace_.bytes());
                break;
            case 'D':
                detach(connection(id));
                break;
            case 'T': {
                const bool work = trace_.number() != 0;
                start(connection(id), work, trace_.bytes());
                break;
            }
            case 'K':
            case 'R':
                end(connection(id), trace_.number() != 0, tag == 'K');
                break;
            case 'I':
                immediate(connection(id), trace_.bytes());
                break;
            case 'P': {
                const std::uint32_t statementId = trace_.number();
                prepare(connection(id), statementId, trace_.bytes());
                break;
            }
            case 'U':
                prepared_.erase(id);
                break;
            case 'L':
                layout(statement(id));
                break;
            case 'B': {
                const std::uint32_t index = trace_.number();
                statement(id).blobs[index] = trace_.bytes();
                break;
            }
            case 'X':
            case 'O':
                run(statement(id), trace_.bytes(), tag == 'O');
                break;
            case 'F':
                fetch(statement(id));
                break;
            case 'C':
                close(statement(id));
                break;
            default:
                throw std::runtime_error(std::string("unknown event '") + tag + "' in the trace");
        }
    }

    Connection& connection(std::uint32_t id) { return Known(connections_, id, "connection"); }
    Statement& statement(std::uint32_t id) { return Known(prepared_, id, "statement"); }

    template <class Map>
    static typename Map::mapped_type& Known(Map& map, std::uint32_t id, const char* what) {
        const auto found = map.find(id);
        if (found == map.end())
            throw std::runtime_error(std::string("the trace names ") + what + " " +
                                     std::to_string(id) + " before making it");
        return found->second;
    }

    void attach(std::uint32_t id, const std::string& config) {
        const char* user = std::getenv("ISC_USER");
        std::unique_ptr<IXpbBuilder, Disposer> dpb(
            Master()->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&st_, isc_dpb_user_name, user ? user : "SYSDBA");
        dpb->insertString(&st_, isc_dpb_lc_ctype, "ISO8859_1");
        dpb->insertInt(&st_, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st_, isc_dpb_config, config.c_str());
        if (!provider_)
            provider_.reset(Master()->getDispatcher());
        connections_[id].attachment.reset(provider_->attachDatabase(
            &st_, database_.c_str(), dpb->getBufferLength(&st_), dpb->getBuffer(&st_)));
    }

    void detach(Connection& c) {
        std::erase_if(prepared_, [&c](const auto& s) { return s.second.connection == &c; });
        c.work.reset();
        c.autocommit.reset();
        c.attachment->detach(&st_);
        (void)c.attachment.release();
    }

    void start(Connection& c, bool work, const std::string& tpb) {
        Ref<ITransaction> t(
            c.attachment->startTransaction(&st_, static_cast<unsigned>(tpb.size()),
                                           reinterpret_cast<const unsigned char*>(tpb.data())));
        (work ? c.work : c.autocommit) = std::move(t);
    }

    void end(Connection& c, bool work, bool commit) {
        Ref<ITransaction>& t = work ? c.work : c.autocommit;
        if (!t)
            return;
        if (commit) {
            t->commit(&st_);
            ++commits_;
        } else {
            t->rollback(&st_);
        }
        (void)t.release();  // ending the transaction released the interface
    }

    void immediate(Connection& c, const std::string& sql) {
        c.attachment->execute(&st_, c.current(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
                              nullptr);
    }

    void prepare(Connection& c, std::uint32_t id, const std::string& sql) {
        Statement s;
        s.connection = &c;
        s.statement.reset(c.attachment->prepare(&st_, c.current(), 0, sql.c_str(), 3,
                                                IStatement::PREPARE_PREFETCH_METADATA));
        s.declared.reset(s.statement->getInputMetadata(&st_));
        s.output.reset(s.statement->getOutputMetadata(&st_));
        s.row.assign(s.output->getMessageLength(&st_), 0);
        for (unsigned i = 0; i < s.output->getCount(&st_); ++i)
            if ((s.output->getType(&st_, i) & ~1u) == SQL_BLOB)
                s.blobColumns.emplace_back(s.output->getOffset(&st_, i),
                                           s.output->getNullOffset(&st_, i));
        prepared_[id] = std::move(s);
    }

    void layout(Statement& s) {
        const std::uint32_t count = trace_.number();
        Ref<IMetadataBuilder> builder(s.declared->getBuilder(&st_));
        for (unsigned i = 0; i < count; ++i) {
            const std::uint32_t type = trace_.number(), subType = trace_.number(),
                                length = trace_.number(), charSet = trace_.number();
            const auto scale = static_cast<std::int32_t>(trace_.number());
            builder->setType(&st_, i, type);
            builder->setLength(&st_, i, length);
            builder->setCharSet(&st_, i, charSet);
            builder->setSubType(&st_, i, static_cast<int>(subType));
            builder->setScale(&st_, i, scale);
        }
        s.input.reset(builder->getMetadata(&st_));
        s.inputLength = s.input->getMessageLength(&st_);
    }

    ISC_QUAD writeBlob(Connection& c, const std::string& bytes) {
        ISC_QUAD id{};
        Ref<IBlob> blob(c.attachment->createBlob(&st_, c.current(), &id, 0, nullptr));
        for (std::size_t pos = 0; pos < bytes.size(); pos += kBlobChunk) {
            const auto n =
                static_cast<unsigned>(std::min<std::size_t>(kBlobChunk, bytes.size() - pos));
            blob->putSegment(&st_, n, bytes.data() + pos);
        }
        blob->close(&st_);
        (void)blob.release();
        return id;
    }

    void run(Statement& s, std::string message, bool open) {
        ++statements_;
        if (!s.input || message.size() != s.inputLength)
            throw std::runtime_error("a traced message does not fit its statement");
        auto* data = reinterpret_cast<unsigned char*>(message.data());
        Connection& c = *s.connection;
        try {
            for (const auto& [index, bytes] : s.blobs) {
                const ISC_QUAD id = writeBlob(c, bytes);
                std::memcpy(data + s.input->getOffset(&st_, index), &id, sizeof id);
            }
            s.blobs.clear();
            if (open) {
                s.cursor.reset(s.statement->openCursor(&st_, c.current(), s.input.get(), data,
                                                       s.output.get(), 0));
            } else {
                const bool returns = s.output->getCount(&st_) > 0;
                s.statement->execute(&st_, c.current(), s.input.get(), data,
                                     returns ? s.output.get() : nullptr,
                                     returns ? s.row.data() : nullptr);
            }
        } catch (const FbException& e) {
            s.blobs.clear();
            failed(e);
        }
    }

    void fetch(Statement& s) {
        if (!s.cursor)
            return;
        try {
            if (s.cursor->fetchNext(&st_, s.row.data()) != IStatus::RESULT_OK)
                return;
            // The program reads every column of a fetched row, blobs included.
            for (const auto& [offset, nullOffset] : s.blobColumns) {
                std::int16_t null;
                std::memcpy(&null, s.row.data() + nullOffset, sizeof null);
                if (null == 0)
                    readBlob(*s.connection, s.row.data() + offset);
            }
        } catch (const FbException& e) {
            failed(e);
        }
    }

    void readBlob(Connection& c, const unsigned char* idBytes) {
        ISC_QUAD id;
        std::memcpy(&id, idBytes, sizeof id);
        Ref<IBlob> blob(c.attachment->openBlob(&st_, c.current(), &id, 0, nullptr));
        char buffer[kBlobChunk];
        for (;;) {
            unsigned got = 0;
            const int result = blob->getSegment(&st_, sizeof buffer, buffer, &got);
            if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                break;
        }
        blob->close(&st_);
        (void)blob.release();
    }

    // As in the program, a cursor whose transaction has ended already cannot be closed and is
    // only let go.
    void close(Statement& s) {
        if (!s.cursor)
            return;
        try {
            s.cursor->close(&st_);
            (void)s.cursor.release();
        } catch (const FbException&) {
            s.cursor.reset();
        }
    }

    void failed(const FbException& e) {
        ++failed_;
        if (failed_ <= 3) {
            char text[512];
            Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            std::fprintf(stderr, "zeitsync-floor: a statement failed: %s\n", text);
        }
    }

    TraceReader& trace_;
    std::string database_;
    std::unique_ptr<IStatus, Disposer> status_;
    ThrowStatusWrapper st_;
    Ref<IProvider> provider_;
    std::map<std::uint32_t, Connection> connections_;
    std::map<std::uint32_t, Statement> prepared_;
    unsigned long statements_ = 0, failed_ = 0, commits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zeitsync-floor TRACE DATABASE\n");
        return 2;
    }
    try {
        TraceReader trace(argv[1]);
        Floor floor(trace, argv[2]);
        floor.run();
        floor.report();
        return 0;
    } catch (const FbException& e) {
        char text[512];
        Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "zeitsync-floor: %s\n", text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeitsync-floor: %s\n", e.what());
    }
    return 1;
}
