/*
 * Measures what an SVG would cost to draw before anything renders it, in two passes. The first
 * parses the XML into a flat list of nodes that refer to their children by index, plus a table
 * from id to index. The second walks that list and adds up the drawing with each reference
 * expanded, so it needs the finished list and table and runs only when the parse succeeded. For an
 * image reader the bytes are taken from its device, and formats other than SVG skip both passes.
 */
#include "core/files/svg_cost.h"

#include <QHash>
#include <QIODevice>
#include <QImageReader>
#include <QList>
#include <QXmlStreamReader>

#include <algorithm>

namespace orbvane {
namespace {

const QString kSvgXlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");

struct SvgNode {
    QList<int> children;
    QString useTarget;
};

// The elements of SVG as a tree plus the <use> references between them;
// false when there are too many, too deep, or the XML is malformed.
bool readSvgNodes(const QByteArray& svg, const SvgLimits& limits, QList<SvgNode>& nodes, QHash<QString, int>& ids)
{
    QXmlStreamReader reader(svg);
    // Indices of the elements still waiting for their end tag: the last is the parent of the next
    // element, and the size is the current depth. A self-closing element also reports an end, so
    // each append has its removal.
    QList<int> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Tested before the element is added, so exactly maxElements nodes still pass, and with
        // maxDepth 256 an element inside 256 open ones is refused.
        if (nodes.size() >= limits.maxElements || open.size() >= limits.maxDepth)
            return false;
        const int index = int(nodes.size());
        nodes.append(SvgNode{});
        if (!open.isEmpty())
            nodes[open.last()].children.append(index);
        open.append(index);
        const QXmlStreamAttributes attributes = reader.attributes();
        // A repeated id replaces the earlier entry, so references resolve to the last element that
        // carries it.
        if (const QStringView id = attributes.value(QLatin1String("id")); !id.isEmpty())
            ids.insert(id.toString(), index);
        if (reader.name() != QLatin1String("use"))
            continue;
        QStringView href = attributes.value(kSvgXlinkNamespace, QLatin1String("href"));
        if (href.isEmpty())
            href = attributes.value(QLatin1String("href"));
        // "#a" is stored as "a", the form in which ids are keyed.
        if (href.startsWith(QLatin1Char('#')))
            nodes[index].useTarget = href.mid(1).toString();
    }
    return !reader.hasError();
}

// Cost of one finished element: a leaf has drawn 1 and depth 1.
struct SvgDrawCost {
    qint64 drawn = 0;
    int depth = 0;
};

// Each element's drawn count (itself, its children, what it uses) and
// depth, bottom up without recursion; false on a loop or past the limits.
bool svgCostWithin(const QList<SvgNode>& nodes, const QHash<QString, int>& ids, const SvgLimits& limits)
{
    // An open node is on the path being walked and waits for the nodes below it; a done node has
    // its final cost.
    enum class Mark : quint8 { none, open, done };
    QList<Mark> marks(nodes.size(), Mark::none);
    QList<SvgDrawCost> costs(nodes.size());
    // Empty ids are never stored, so an element without a reference gives -1, just like one that
    // names an unknown id.
    const auto targetOf = [&](int node) { return ids.value(nodes.at(node).useTarget, -1); };
    for (int root = 0; root < nodes.size(); ++root) {
        if (marks.at(root) != Mark::none)
            continue;
        QList<int> stack{root};
        while (!stack.isEmpty()) {
            // The node stays on the stack while those below it are worked on. Its first visit
            // pushes them, its second finds it open and adds up their costs.
            const int node = stack.last();
            if (marks.at(node) == Mark::none) {
                marks[node] = Mark::open;
                QList<int> next = nodes.at(node).children;
                if (const int target = targetOf(node); target >= 0)
                    next.append(target);
                for (const int child : next) {
                    // An open node below this one is its own ancestor or itself, so the drawing
                    // would never end: a <use> inside group "g" that targets "g" stops here.
                    if (marks.at(child) == Mark::open)
                        return false;
                    if (marks.at(child) == Mark::none)
                        stack.append(child);
                }
                continue;
            }
            stack.removeLast();
            // A node can be pushed by several users before its first visit; the spare copies are
            // dropped here.
            if (marks.at(node) == Mark::done)
                continue;
            SvgDrawCost cost{1, 1};
            QList<int> below = nodes.at(node).children;
            if (const int target = targetOf(node); target >= 0)
                below.append(target);
            for (const int child : below) {
                // Capped one past the limit, so repeated doubling cannot overflow yet still fails
                // the test below. With maxDrawn 50,000, two children of 30,000 each give 50,001.
                cost.drawn = std::min(cost.drawn + costs.at(child).drawn, limits.maxDrawn + 1);
                cost.depth = std::max(cost.depth, costs.at(child).depth + 1);
            }
            if (cost.drawn > limits.maxDrawn || cost.depth > limits.maxDepth)
                return false;
            costs[node] = cost;
            marks[node] = Mark::done;
        }
    }
    return true;
}

} // namespace

bool svgWithinCost(const QByteArray& svg, const SvgLimits& limits)
{
    // Comes first so that oversized input is refused without being parsed.
    if (svg.size() > limits.maxBytes)
        return false;
    QList<SvgNode> nodes;
    QHash<QString, int> ids;
    return readSvgNodes(svg, limits, nodes, ids) && svgCostWithin(nodes, ids, limits);
}

bool imageReaderWithinCost(QImageReader& reader, const SvgLimits& limits)
{
    if (!reader.format().startsWith("svg"))
        return true;
    QIODevice* device = reader.device();
    if (!device || device->size() > limits.maxBytes)
        return false;
    const qint64 at = device->pos();
    // One byte more than the limit is requested, so content longer than size() reported fails the
    // size check instead of being judged by a cut-off prefix.
    const QByteArray svg = device->read(limits.maxBytes + 1);
    // The reader decodes from the same device later and must find it where it was.
    device->seek(at);
    return svgWithinCost(svg, limits);
}

} // namespace orbvane
