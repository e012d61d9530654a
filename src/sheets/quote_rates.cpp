#include "sheets/quote_rates.h"

namespace torlen {

QuoteRates defaultQuoteRates() { return {}; }

std::string_view quoteDetailName(QuoteDetail detail) {
  switch (detail) {
    case qdOnePrice:
      return "One price for the parts";
    case qdMaterialMachiningLabour:
      return "Material, machining and labour";
  }
  return "";
}

}  // namespace torlen
