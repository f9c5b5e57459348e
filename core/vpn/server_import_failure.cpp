/*
 * Holds the user-facing text for each import failure in one table, shared by all callers.
 * ServerImportError draws its message from here, filling the numbered places with its details.
 */
#include "core/vpn/server_import_failure.h"

namespace orbvane {

// The reference stays valid until the program ends, since the table is a function-local static: it
// is built on the first call, and C++ makes that first build happen once even when threads race
// for it.
const ErrorTextTable<ServerImportFailure>& serverImportFailureTexts()
{
    using F = ServerImportFailure;
    // The number of details a thrower passes has to fit the places in the text: one for badLink,
    // three for wireGuardAddress (line, item, key), none for the rest.
    static const ErrorTextTable<ServerImportFailure> table{
        {F::badLink, "Некорректная ссылка: %1"},
        {F::badBase64, "Некорректный base64"},
        {F::badUtf8InBase64, "Некорректный UTF-8 в base64"},
        {F::vlessIncomplete, "Не указан uuid, host или port"},
        {F::vmessNotJson, "vmess://: содержимое не является JSON"},
        {F::vmessNotObject, "vmess://: содержимое не является JSON-объектом"},
        {F::vmessNoAddress, "vmess://: не разобраны add/port"},
        {F::vmessPortOutOfRange, "vmess://: порт вне диапазона 1–65535"},
        {F::shadowsocksNoAt, "ss://: нет \"@\" между method:password и host:port"},
        {F::shadowsocksNoMethodPassword, "ss://: не разобраны method:password"},
        {F::shadowsocksPortNotNumber, "ss://: порт не является числом"},
        {F::shadowsocksNoAddress, "ss://: не разобраны host/port"},
        {F::shadowsocksPortOutOfRange, "ss://: порт вне диапазона 1–65535"},
        {F::trojanIncomplete, "trojan://: не указан password/host/port"},
        {F::tuicIncomplete, "tuic://: не указан uuid:password/host/port"},
        {F::hysteria2Incomplete, "hysteria2://: не указан host/port"},
        {F::wireGuardKeysMissing, "В .conf отсутствует PrivateKey / PublicKey / Endpoint"},
        {F::wireGuardEndpointForm, "Endpoint должен быть host:port"},
        {F::wireGuardPortNotNumber, "Порт в Endpoint не является числом"},
        {F::wireGuardPortOutOfRange, "Порт в Endpoint вне диапазона 1–65535"},
        {F::wireGuardAddress, "Строка %1: адрес «%2» в %3 не разобран"},
        {F::wireGuardMtuOutOfRange, "MTU вне диапазона 0–65535"},
        {F::wireGuardKeepaliveOutOfRange, "PersistentKeepalive вне диапазона 0–65535"},
    };
    return table;
}

} // namespace orbvane
