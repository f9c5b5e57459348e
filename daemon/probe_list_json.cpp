#include "daemon/probe_list_json.h"

#include <nlohmann/json.hpp>

namespace orbvane::daemon {

namespace {

using Json = nlohmann::json;

// A SAX reader that keeps only the texts of the wanted array; returning
// false ends the parse (a document that is no object, or nests too deep).
class ProbeListReader {
public:
    explicit ProbeListReader(const std::string& key) : _key(key) {}

    std::optional<std::vector<std::string>> result() const { return _found; }

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }

    bool string(Json::string_t& text)
    {
        if (!_inList || _depth != 2)
            return value();
        _entries.push_back(std::move(text));
        return true;
    }

    bool key(Json::string_t& name)
    {
        _atKey = _depth == 1 && name == _key;
        return true;
    }

    bool start_object(std::size_t)
    {
        if (_inList && _depth == 2)
            _listHoldsOther = true;
        return open(false);
    }

    bool start_array(std::size_t)
    {
        if (_depth == 0)
            return false;
        if (_inList && _depth == 2)
            _listHoldsOther = true;
        return open(_depth == 1 && _atKey);
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // A value that is no text: inside the list it spoils it; as the key's
    // whole value it means the key holds no list.
    bool value()
    {
        if (_depth == 0)
            return false;
        if (_inList && _depth == 2)
            _listHoldsOther = true;
        if (_depth == 1 && _atKey)
            _found.reset();
        _atKey = false;
        return true;
    }

    bool open(bool list)
    {
        if (_depth == 1 && _atKey && !list)
            _found.reset();
        if (list) {
            _inList = true;
            _listHoldsOther = false;
            _entries.clear();
        }
        _atKey = false;
        return ++_depth <= kMaxProbeFileDepth;
    }

    bool close()
    {
        --_depth;
        if (_inList && _depth == 1) {
            _inList = false;
            if (_listHoldsOther)
                _found.reset();
            else
                _found = std::move(_entries);
            _entries.clear();
        }
        return true;
    }

    const std::string& _key;
    std::size_t _depth = 0;
    bool _atKey = false;
    bool _inList = false;
    bool _listHoldsOther = false;
    std::vector<std::string> _entries;
    std::optional<std::vector<std::string>> _found;
};

} // namespace

std::optional<std::vector<std::string>> readProbeList(std::string_view json, const std::string& key)
{
    ProbeListReader reader(key);
    // A document that is no object ends the parse at its first value.
    if (!Json::sax_parse(json, &reader))
        return std::nullopt;
    return reader.result();
}

} // namespace orbvane::daemon
