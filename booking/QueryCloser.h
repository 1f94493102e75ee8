#pragma once

#include "platform/firebird/FbQuery.h"

namespace zs {

/// Closes a query when the scope ends, also when an error passes.
class QueryCloser {
  public:
    explicit QueryCloser(fb::Query& query) : query_(query) {}
    ~QueryCloser() { query_.close(); }
    QueryCloser(const QueryCloser&) = delete;
    QueryCloser& operator=(const QueryCloser&) = delete;

  private:
    fb::Query& query_;
};

}  // namespace zs
