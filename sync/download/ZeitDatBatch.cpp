#include "sync/download/ZeitDatBatch.h"

#include <utility>

#include "platform/run/Errors.h"
#include "sync/download/ReplacedRows.h"

namespace zs {
namespace {

// Each slot's parameters: its use flag, then the columns of the write in the order of
// UpsertSql, each declared as the column it goes to, so that a value converts as it does
// when bound to the one-row write.
constexpr std::array<const char*, 10> kSlotParams = {"U", "M", "D", "A", "E",
                                                     "T", "N", "O", "B", "K"};
constexpr std::array<const char*, 10> kSlotTypes = {
    "SMALLINT",
    "TYPE OF COLUMN ZEITDAT.MINUMM",
    "TYPE OF COLUMN ZEITDAT.DATUM",
    "TYPE OF COLUMN ZEITDAT.ANFANG",
    "TYPE OF COLUMN ZEITDAT.ENDE",
    "TYPE OF COLUMN ZEITDAT.TANUMM",
    "TYPE OF COLUMN ZEITDAT.ANUMM",
    "TYPE OF COLUMN ZEITDAT.OFNUMM",
    "TYPE OF COLUMN ZEITDAT.BEMERKUNG",
    "TYPE OF COLUMN ZEITDAT.KENNZEICHEN",
};

// The block's output, one variable per value the one-row write returns, in its order.
constexpr const char* kReturns =
    "RETURNS (SLOT SMALLINT, OLD_MINUMM TYPE OF COLUMN ZEITDAT.MINUMM, "
    "OLD_ENDE TYPE OF COLUMN ZEITDAT.ENDE, OLD_TANUMM TYPE OF COLUMN ZEITDAT.TANUMM, "
    "OLD_ANUMM TYPE OF COLUMN ZEITDAT.ANUMM, OLD_OFNUMM TYPE OF COLUMN ZEITDAT.OFNUMM, "
    "OLD_KENNZEICHEN TYPE OF COLUMN ZEITDAT.KENNZEICHEN, OLD_FEHLER TYPE OF COLUMN "
    "ZEITDAT.FEHLER, GEAENDERT SMALLINT, OLD_BEMERKUNG VARCHAR(8000), "
    "OLD_BEMERKUNG_LANG TYPE OF COLUMN ZEITDAT.BEMERKUNG)";
constexpr const char* kInto =
    "INTO \"OLD_MINUMM\", \"OLD_ENDE\", \"OLD_TANUMM\", \"OLD_ANUMM\", \"OLD_OFNUMM\", "
    "\"OLD_KENNZEICHEN\", \"OLD_FEHLER\", \"GEAENDERT\", \"OLD_BEMERKUNG\", "
    "\"OLD_BEMERKUNG_LANG\"";

std::string Variable(const char* param, std::size_t slot) {
    return fb::BlockVariable(param + std::to_string(slot));
}

std::string SlotBody(std::size_t slot) {
    std::array<std::string, 9> values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = Variable(kSlotParams[i + 1], slot);
    return "IF (" + Variable("U", slot) + " = 1) THEN\r\nBEGIN\r\n" +
           ZeitDatBatch::UpsertSql(values) + "\r\n" + kInto +
           ";\r\n"
           "IF (\"OLD_MINUMM\" IS NOT NULL AND \"GEAENDERT\" = 1) THEN\r\nBEGIN\r\n"
           "\"SLOT\" = " +
           std::to_string(slot) + ";\r\nSUSPEND;\r\nEND\r\nEND\r\n";
}

std::string BlockSql(std::size_t slots) {
    std::string inputs;
    std::string body;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        for (std::size_t i = 0; i < kSlotParams.size(); ++i) {
            const std::string name = kSlotParams[i] + std::to_string(slot);
            inputs += (inputs.empty() ? ""
                       : i == 0       ? ",\r\n"
                                      : ", ") +
                      name + " " + kSlotTypes[i] + " = :" + name;
        }
        body += SlotBody(slot);
    }
    return "EXECUTE BLOCK (" + inputs + ")\r\n" + kReturns + "\r\nAS\r\nBEGIN\r\n" + body + "END";
}

}  // namespace

ZeitDatBatch::ZeitDatBatch(fb::Connection& connection)
    : small_(connection, kSmallSlots), large_(connection, kSlots) {}

// The statement is prepared, and compiled by the engine, only when a batch first needs it.
ZeitDatBatch::Block::Block(fb::Connection& connection, std::size_t slots)
    : query(connection, BlockSql(slots)), params(slots) {
    for (std::size_t slot = 0; slot < slots; ++slot)
        for (std::size_t i = 0; i < kSlotParams.size(); ++i)
            params[slot][i] = query.paramIndex(kSlotParams[i] + std::to_string(slot));
}

// What a replaced row held comes back with the write: whether any value changed (a record
// delivered again unchanged replaces nothing worth telling), and the values.
std::string ZeitDatBatch::UpsertSql(const std::array<std::string, 9>& values) {
    std::string list;
    for (const std::string& v : values)
        list += (list.empty() ? "" : ", ") + v;
    return "UPDATE OR INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, "
           "BEMERKUNG, KENNZEICHEN)\r\n"
           "VALUES (" +
           list + ")\r\n" + ReplacedRows::Returning();
}

std::size_t ZeitDatBatch::RowText(const TimeRecord& r) {
    const auto size = [](const std::optional<std::string>& v) { return v ? v->size() : 0; };
    return r.MINUMM.size() + r.TANUMM.size() + size(r.ANUMM) + size(r.OFNUMM) + r.BEMERKUNG.size() +
           size(r.KENNZEICHEN);
}

bool ZeitDatBatch::Takes(const TimeRecord& r, const std::vector<DaySpan>& pieces) {
    return !pieces.empty() && pieces.size() <= kSlots && RowText(r) * pieces.size() <= kBatchText &&
           RowText(r) <= kLongestRowText;
}

bool ZeitDatBatch::Fits(const TimeRecord& r, const std::vector<DaySpan>& pieces) const {
    return slotsUsed_ + pieces.size() <= kSlots &&
           textUsed_ + RowText(r) * pieces.size() <= kBatchText;
}

bool ZeitDatBatch::Meets(const TimeRecord& r, const std::vector<DaySpan>& pieces) const {
    return keys_.Meets(r, pieces);
}

void ZeitDatBatch::Add(const TimeRecord& r, std::vector<DaySpan> pieces) {
    if (!Fits(r, pieces))
        throw EDatabaseError("Der Stapel der ZEITDAT-Zeilen ist voll");
    keys_.Remember(r, pieces, false);
    slotsUsed_ += pieces.size();
    textUsed_ += RowText(r) * pieces.size();
    entries_.push_back({r, std::move(pieces)});
}

std::vector<ZeitDatBatch::Entry> ZeitDatBatch::Take() {
    keys_ = WrittenKeys();
    slotsUsed_ = 0;
    textUsed_ = 0;
    return std::exchange(entries_, {});
}

void ZeitDatBatch::Write(const std::vector<Entry>& entries, const OnReplaced& replaced) {
    std::vector<std::pair<std::size_t, std::size_t>> slots;  // entry and piece of each slot
    for (std::size_t e = 0; e < entries.size(); ++e)
        for (std::size_t p = 0; p < entries[e].pieces.size(); ++p)
            slots.emplace_back(e, p);
    if (slots.size() > kSlots)
        throw EDatabaseError("Der Stapel der ZEITDAT-Zeilen ist voll");
    // A download of a few records, the most frequent, compiles only the small block.
    Block& block = slots.size() <= kSmallSlots ? small_ : large_;
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
        BindSlot(block, slot, entries[slots[slot].first].record,
                 entries[slots[slot].first].pieces[slots[slot].second]);
    for (std::size_t slot = slots.size(); slot < block.params.size(); ++slot)
        BindUnused(block, slot);
    // The block writes as its rows are fetched: only the fetch that finds no more has run
    // every slot.
    fb::Query& q = block.query;
    for (q.open(); !q.eof(); q.next()) {
        const auto& [entry, piece] =
            slots.at(static_cast<std::size_t>(q.field(std::size_t{0}).asInteger()));
        replaced(entry, piece, q);
    }
    q.close();
}

void ZeitDatBatch::BindSlot(Block& block, std::size_t slot, const TimeRecord& r, const DaySpan& d) {
    const auto& p = block.params[slot];
    fb::Query& q = block.query;
    q.setValue(p[0], fb::Value::integer(1));
    q.setValue(p[1], fb::Value::text(r.MINUMM));
    q.setValue(p[2], fb::Value::dateTime(d.DATUM));
    q.setValue(p[3], fb::Value::floating(d.ANFANG));
    q.setValue(p[4], fb::Value::floating(d.ENDE));
    q.setValue(p[5], fb::Value::text(r.TANUMM));
    q.setValue(p[6], fb::Value::textOrNull(r.ANUMM));
    q.setValue(p[7], fb::Value::textOrNull(r.OFNUMM));
    q.setValue(p[8], fb::Value::text(r.BEMERKUNG));
    q.setValue(p[9], fb::Value::textOrNull(r.KENNZEICHEN));
}

void ZeitDatBatch::BindUnused(Block& block, std::size_t slot) {
    const auto& p = block.params[slot];
    block.query.setValue(p[0], fb::Value::integer(0));
    for (std::size_t i = 1; i < p.size(); ++i)
        block.query.setValue(p[i], fb::Value());
}

}  // namespace zs
