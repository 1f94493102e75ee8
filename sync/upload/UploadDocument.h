#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/firebird/FbField.h"
#include "platform/firebird/FbQuery.h"

namespace zs {

namespace fb {
class Connection;
}

/// The master-data upload document: the firm id, the password digest and the lists of
/// employees, activities and open orders, read with one general-purpose query.
class UploadDocument {
  public:
    /// `connection` is set up but not connected; it must outlive the document builder.
    explicit UploadDocument(fb::Connection& connection);

    /// Connects while the three lists are read (also when reading fails) and returns the
    /// document; with `OhneFertigungAbgeschl` only orders whose production is not closed.
    std::string BuildSyncData(std::int32_t FirmenID, const std::string& Passwort,
                              bool OhneFertigungAbgeschl);

    /// How many entries each list of the last document built holds.
    struct Listed {
        std::size_t employees = 0;
        std::size_t activities = 0;
        std::size_t orders = 0;
    };
    const Listed& LastListed() const { return listed_; }

    /// Escapes and quotes a text for the document.
    static std::string JsonQuote(std::string_view text);
    /// A date-time column as it stands in the document: null or "yyyy-mm-dd hh:nn:ss".
    static std::string JsonDateTime(const fb::Field& field);

  private:
    /// Appends one element per row of `sql`, each made by `members`, separated by commas;
    /// the number of elements.
    template <typename Members>
    std::size_t AppendList(std::string& doc, std::string sql, const Members& members);

    fb::Connection& connection_;
    fb::Query query;
    Listed listed_;
};

}  // namespace zs
