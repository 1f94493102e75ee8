#include "sync/download/DownloadReply.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/run/Errors.h"
#include "platform/text/JsonEventReader.h"
#include "platform/text/Locale.h"

namespace zs {
namespace {

using Kind = JsonEventReader::Kind;

// The members of an element that the download reads, in the order in which it reads them:
// a fault is reported for the first of them that has one.
constexpr std::array<std::string_view, 8> kZeitenMembers = {
    "ANFANG", "ENDE", "MINUMM", "TANUMM", "OFNUMM", "ANUMM", "BEMERKUNG", "KENNZEICHEN"};
constexpr std::array<std::string_view, 4> kMitzeitenMembers = {"LASTTS", "MINUMM", "MIARBSTART",
                                                               "MITATSTART"};

// One member of the element being read: the first occurrence of its name counts.
struct Member {
    bool present = false;
    Kind kind = Kind::Null;
    std::string text;
};

// The element being read, with what it holds of the members that the download reads.
class Element {
  public:
    Element(std::string path, const std::array<Member, 8>& members, const std::string_view* names)
        : path_(std::move(path)), members_(members), names_(names) {}

    const std::string& path() const { return path_; }

    // A text member's text form; a JSON null is the text "null".
    std::string text(std::size_t i) const {
        const Member& m = need(i);
        if (m.kind == Kind::Object || m.kind == Kind::Array)
            throw EJsonError(memberPath(i) +
                             ": ein Text erwartet, gefunden: " + JsonEventReader::KindName(m.kind));
        // The ISO8859_1 columns cannot hold a NUL ("\u0000"), and the text would end there:
        // a blank in its place keeps the rest.
        std::string text = m.text;
        std::replace(text.begin(), text.end(), '\0', ' ');
        return text;
    }

    std::optional<std::string> nullableText(std::size_t i) const {
        if (need(i).kind == Kind::Null)
            return std::nullopt;
        return text(i);
    }

    TDateTime dateTime(std::size_t i) const {
        const std::string t = text(i);
        try {
            return locale::StrToDateTime(t);
        } catch (const EConvertError& e) {
            throw EConvertError(memberPath(i) + ": " + e.what());
        }
    }

    std::optional<TDateTime> nullableDateTime(std::size_t i) const {
        if (need(i).kind == Kind::Null)
            return std::nullopt;
        return dateTime(i);
    }

  private:
    const Member& need(std::size_t i) const {
        if (!members_[i].present)
            throw EJsonError(path_ + ": Schlüssel \"" + std::string(names_[i]) + "\" fehlt");
        return members_[i];
    }
    std::string memberPath(std::size_t i) const { return path_ + "." + std::string(names_[i]); }

    std::string path_;
    const std::array<Member, 8>& members_;
    const std::string_view* names_;
};

TimeRecord ReadTimeRecord(const Element& e) {
    TimeRecord r;
    r.where = e.path();
    r.ANFANG = e.dateTime(0);
    r.ENDE = e.dateTime(1);
    // A JSON null in a member read without a null test is stored as the text "null".
    r.MINUMM = e.text(2);
    r.TANUMM = e.text(3);
    r.OFNUMM = e.nullableText(4);
    r.ANUMM = e.nullableText(5);
    r.BEMERKUNG = e.text(6);
    r.KENNZEICHEN = e.nullableText(7);
    return r;
}

StartState ReadStartState(const Element& e) {
    StartState s;
    s.where = e.path();
    s.LASTTS = e.nullableDateTime(0);
    s.MINUMM = e.text(1);
    s.MIARBSTART = e.nullableDateTime(2);
    s.MITATSTART = e.nullableDateTime(3);
    return s;
}

// Reads the reply as it walks it: the top-level object, its arrays "zeiten" and "mitzeiten",
// their elements and the members that the download reads. Everything else is passed over.
// Faults of the document's shape are reported after the walk in the order in which a reader of
// the whole document would meet them (the top level, then each array), so that a text that is
// not JSON at all is reported as that, wherever the fault lies. An element that cannot be read
// as a record is listed with its place in the text instead: it is set aside, the others stored.
class ReplyReader final : public JsonEventReader {
  public:
    DownloadReply take() {
        if (rootKind_ != Kind::Object)
            throw EJsonError(std::string("oberste Ebene: ein Objekt erwartet, gefunden: ") +
                             KindName(rootKind_));
        for (const Array& a : arrays_)
            if (!a.seen)
                throw EJsonError(std::string("oberste Ebene: Schlüssel \"") + a.name + "\" fehlt");
        for (const Array& a : arrays_)
            if (a.kind != Kind::Array)
                throw EJsonError(std::string(a.name) +
                                 ": eine Liste erwartet, gefunden: " + KindName(a.kind));
        return std::move(reply_);
    }

  private:
    enum Level { kRoot, kTopMember, kArrayElement, kElementMember };
    enum Which { kZeiten, kMitzeiten, kNone };
    struct Array {
        const char* name;
        const std::string_view* members;
        std::size_t memberCount;
        bool seen = false;
        Kind kind = Kind::Null;
        std::size_t count = 0;
    };

    void scalar(Kind kind, std::string_view text) override {
        if (skipped_ == 0)
            value(kind, text);
    }
    void startObject() override { startContainer(Kind::Object); }
    void startArray() override { startContainer(Kind::Array); }
    void endObject() override { endContainer(); }
    void endArray() override { endContainer(); }

    void key(std::string_view name) override {
        if (skipped_ > 0)
            return;
        if (level_ == kTopMember) {
            target_ = kNone;
            for (const Which w : {kZeiten, kMitzeiten})
                if (name == arrays_[w].name && !arrays_[w].seen)
                    target_ = w;
        } else if (level_ == kElementMember) {
            member_ = -1;
            const Array& a = arrays_[array_];
            for (std::size_t i = 0; i < a.memberCount; ++i)
                if (name == a.members[i] && !members_[i].present)
                    member_ = static_cast<int>(i);
        }
    }

    void startContainer(Kind kind) {
        if (skipped_ > 0) {
            ++skipped_;
            return;
        }
        // A container that is read opens the next level; any other is passed over whole.
        if (!value(kind, {}))
            skipped_ = 1;
    }

    void endContainer() {
        if (skipped_ > 0) {
            --skipped_;
            // An array in the place of an element has been passed over whole.
            if (skipped_ == 0 && level_ == kArrayElement)
                setAside(std::string("ein Objekt erwartet, gefunden: ") + KindName(Kind::Array),
                         valueEnd());
            return;
        }
        if (level_ == kElementMember)
            endElement();
        level_ = static_cast<Level>(level_ - 1);
    }

    // A value at the current level; true when it is a container whose content is read.
    bool value(Kind kind, std::string_view text) {
        switch (level_) {
            case kRoot:
                rootKind_ = kind;
                return enter(kind == Kind::Object, kTopMember);
            case kTopMember:
                return topMember(kind);
            case kArrayElement:
                return element(kind);
            case kElementMember:
                if (member_ >= 0) {
                    Member& m = members_[static_cast<std::size_t>(member_)];
                    m.present = true;
                    m.kind = kind;
                    m.text.assign(text);
                }
                member_ = -1;
                return false;
        }
        return false;
    }

    bool enter(bool read, Level next) {
        if (read)
            level_ = next;
        return read;
    }

    bool topMember(Kind kind) {
        if (target_ == kNone)
            return false;
        array_ = target_;
        target_ = kNone;
        Array& a = arrays_[array_];
        a.seen = true;
        a.kind = kind;
        return enter(kind == Kind::Array, kArrayElement);
    }

    bool element(Kind kind) {
        Array& a = arrays_[array_];
        ++a.count;
        elementBegin_ = valueBegin();
        if (kind != Kind::Object) {
            // A scalar is set aside here; an array once it has been passed over.
            if (kind != Kind::Array)
                setAside(std::string("ein Objekt erwartet, gefunden: ") + KindName(kind),
                         valueEnd());
            return false;
        }
        for (Member& m : members_)
            m.present = false;
        member_ = -1;
        return enter(true, kElementMember);
    }

    std::string elementPath() const {
        const Array& a = arrays_[array_];
        return std::string(a.name) + "[" + std::to_string(a.count - 1) + "]";
    }

    void setAside(const std::string& reason, std::size_t end) {
        const std::string path = elementPath();
        reply_.unreadable.push_back(
            {path, path + ": " + reason, elementBegin_, end - elementBegin_});
    }

    void endElement() {
        const Array& a = arrays_[array_];
        const Element e(elementPath(), members_, a.members);
        const std::size_t end = valueEnd();
        try {
            if (array_ == kZeiten) {
                TimeRecord r = ReadTimeRecord(e);
                r.elementOffset = elementBegin_;
                r.elementLength = end - elementBegin_;
                reply_.zeiten.push_back(r);
            } else {
                StartState s = ReadStartState(e);
                s.elementOffset = elementBegin_;
                s.elementLength = end - elementBegin_;
                reply_.mitzeiten.push_back(s);
            }
        } catch (const Error& err) {
            // EJsonError or EConvertError, which already name the element and the member.
            reply_.unreadable.push_back({e.path(), err.what(), elementBegin_, end - elementBegin_});
        }
    }

    std::array<Array, 2> arrays_{
        Array{"zeiten", kZeitenMembers.data(), kZeitenMembers.size(), false, Kind::Null, 0},
        Array{"mitzeiten", kMitzeitenMembers.data(), kMitzeitenMembers.size(), false, Kind::Null,
              0}};
    Level level_ = kRoot;
    Kind rootKind_ = Kind::Null;
    std::size_t skipped_ = 0;       // depth inside a container that is passed over
    Which target_ = kNone;          // the array that the next top-level value is read as
    Which array_ = kZeiten;         // the array whose elements are being read
    int member_ = -1;               // the member that the next value is read as
    std::size_t elementBegin_ = 0;  // where the element being read starts in the text
    std::array<Member, 8> members_;
    DownloadReply reply_;
};

}  // namespace

DownloadReply DownloadReply::Read(std::string_view reply) {
    try {
        ReplyReader reader;
        reader.read(reply);
        return reader.take();
    } catch (const EJsonError& e) {
        throw EJsonError(std::string("Zeitdaten-Antwort: ") + e.what());
    } catch (const EConvertError& e) {
        throw EConvertError(std::string("Zeitdaten-Antwort: ") + e.what());
    }
}

}  // namespace zs
