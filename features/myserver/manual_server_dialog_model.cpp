/*
 * Asks for a server's details by hand and turns them into a VLESS link. prompt() describes the
 * form, its check refuses bad input while the form is open, and linkFor() builds the link from the
 * accepted values. The check ends by calling linkFor() too, so the form and the result follow the
 * same rules.
 */
#include "features/myserver/manual_server_dialog_model.h"

#include "core/models/self_server_params.h"
#include "core/selfserver/own_server_values.h"
#include "core/selfserver/self_server_config.h"
#include "features/myserver/my_server_rules.h"

namespace orbvane {

ManualServerDialogModel::ManualServerDialogModel(AppLocalizations texts) : _texts(std::move(texts)) {}

FormPrompt ManualServerDialogModel::prompt() const
{
    FormPrompt prompt;
    prompt.name = QStringLiteral("myServerManualDialog");
    prompt.title = _texts.myServerManualTitle();
    prompt.save = _texts.serversSave();
    // The order of the rows must match the Field values, since the check and linkFor() use Field
    // as the index into the answers. A row added or moved here needs the same change there.
    prompt.fields = {
        {QStringLiteral("manualHost"), _texts.myServerFieldAddress(), QString(), _texts.myServerFieldAddressHint()},
        {QStringLiteral("manualPort"), _texts.myServerPort(), QStringLiteral("443"), QString(), true},
        {QStringLiteral("manualUuid"), _texts.myServerFieldUuid(), QString(), _texts.myServerFieldUuidHint()},
        {QStringLiteral("manualPublicKey"), _texts.myServerFieldPbk(), QString(), QString()},
        {QStringLiteral("manualShortId"), _texts.myServerFieldSid(), QString(), QString()},
        {QStringLiteral("manualSni"), _texts.myServerDecoy(), QString::fromLatin1(SelfServerParams::kDefaultDecoy),
         QString()},
        {QStringLiteral("manualLanSubnet"), _texts.myServerLanSubnet(), QString(), _texts.myServerLanSubnetHint()},
    };
    // Captures a copy of the texts and not the model, so the prompt can outlive it.
    prompt.check = [texts = _texts](const QStringList& values) -> std::optional<FormRefusal> {
        const auto value = [&values](Field field) { return values.value(field).trimmed(); };
        // Only filled-in fields are refused by name. The UUID "abc" marks its own field, while a
        // blank one falls through to the general message at the end.
        if (!value(host).isEmpty() && !isHostNameOrAddress(value(host)))
            return FormRefusal{host, texts.myServerFieldAddressHint()};
        if (!value(uuid).isEmpty() && !isUuidText(value(uuid)))
            return FormRefusal{uuid, texts.myServerFieldUuidHint()};
        // Whatever else linkFor() rejects, such as a port that does not parse or a missing public
        // key, ends in the refusal below.
        if (linkFor(values))
            return std::nullopt;
        return FormRefusal{std::nullopt, texts.myServerFieldRequired()};
    };
    return prompt;
}

std::optional<QString> ManualServerDialogModel::linkFor(const QStringList& values)
{
    // value() gives an empty string for an index past the end, so a short list reads as blank
    // fields.
    const auto value = [&values](Field field) { return values.value(field).trimmed(); };
    const QString hostText = value(host);
    const std::optional<int> portNumber = parsePort(value(port));
    if (!isHostNameOrAddress(hostText) || !portNumber || !isUuidText(value(uuid)) || value(publicKey).isEmpty())
        return std::nullopt;
    SelfServerParams params;
    params.uuid = value(uuid);
    // The form asks for no private key; the link is built from the public one.
    params.privateKey.clear();
    params.publicKey = value(publicKey);
    params.shortId = value(shortId);
    params.port = *portNumber;
    // Clearing the prefilled name is allowed and brings the default back.
    params.decoy = value(sni).isEmpty() ? QString::fromLatin1(SelfServerParams::kDefaultDecoy) : value(sni);
    params.name.clear();
    params.allowLan = true;
    params.lanSubnet = value(lanSubnet);
    return buildSelfServerVlessLink(params, hostText);
}

// The texts are taken by value to last through the wait; dialogs is a reference and must stay
// alive until the task ends.
QCoro::Task<std::optional<QString>> showMyServerManualDialog(MyServerQuestions& dialogs, AppLocalizations texts)
{
    const ManualServerDialogModel model(std::move(texts));
    auto asking = dialogs.askForm(model.prompt());
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return std::nullopt;
    // The form returns raw text, so the link is built afresh from it here.
    co_return ManualServerDialogModel::linkFor(*values);
}

} // namespace orbvane
