/*
 * Renders trees of descriptors as indented text or as a dot graph. For text, dumpBlock() joins the
 * dump of each element, which in turn formats its lines with dumpString(). For graphs,
 * dumpDotCluster() asks each element for its entry, exit and content and chains them in list
 * order, while elements without nodes of their own are gathered into shared boxes.
 */
#include "pattern/PatternDesc.h"
#include "helper/Check.h"

namespace quarn {

PatternDesc::~PatternDesc() = default;

DotTriple PatternDesc::dumpDot(const QrnCtx &) const { return DotTriple(); }

std::string PatternDesc::dumpString(const QrnCtx &, unsigned Indent,
                                    std::string Line) const {
  return std::string(2 * Indent, ' ') + Line + "\n";
}

std::string PatternDesc::dumpBlock(const QrnCtx &GCtx, unsigned Indent,
                                   std::vector<PatternDesc *> Descs) const {
  if (Descs.empty())
    return dumpString(GCtx, Indent, "<empty block>");
  std::string S;
  for (const PatternDesc *D : Descs)
    S += D->dump(GCtx, Indent);
  return S;
}

// Text-only descriptors collect into "pending" boxes between the drawn
// ones; box numbers run on across every cluster of the process.
DotTriple PatternDesc::dumpDotCluster(const QrnCtx &GCtx,
                                      const std::string &Name,
                                      const std::string &Label,
                                      const std::string &Color,
                                      std::vector<PatternDesc *> Descs) {
  static unsigned long PendingCount = 0;

  std::string s, clusterEntry, prevExit, exit, pendingContent;
  s = "subgraph " + Name + " {\n";
  if (Color.empty())
    s += "graph[color=white];\n";
  else
    s += "graph[color=" + Color + "];\n";
  s += "label=\"" + Label + "\";\n";

  // Turns the gathered text into one node, links it behind the previous exit and makes it the new
  // exit. For text A, text B, a drawn D and text C, the chain is a box with A and B, then D, then
  // a plain node with C.
  auto FlushPending = [&](const char *Shape) {
    std::string Node = "pending" + std::to_string(PendingCount);
    s += Node + " [label=\"" + pendingContent + "\", shape=" + Shape + "];\n";
    if (!prevExit.empty())
      s += prevExit + "->" + Node + ";\n";
    prevExit = Node;
    if (clusterEntry.empty())
      clusterEntry = prevExit;
    ++PendingCount;
    pendingContent.clear();
  };

  for (const PatternDesc *D : Descs) {
    std::string entry, content;
    std::tie(entry, exit, content) = D->dumpDot(GCtx);
    // The tie above has also cleared exit here, which the code after the loop relies on.
    if (entry.empty() && exit.empty()) {
      pendingContent += content + "\\n";
      continue;
    }
    if (!pendingContent.empty())
      FlushPending("box");
    if (clusterEntry.empty())
      clusterEntry = entry;
    // A drawing without an exit hands on the previous one, so the next edge starts at the element
    // before it.
    if (exit.empty())
      exit = prevExit;
    s += content + ";\n";
    if (!prevExit.empty()) {
      QRN_CHECK(!entry.empty(), "entry may not be empty here");
      s += prevExit + "->" + entry + ";\n";
    }
    prevExit = exit;
  }
  if (!pendingContent.empty()) {
    FlushPending("plaintext");
    // An empty exit means the list ended in text, so the node just flushed becomes the exit of the
    // cluster.
    if (exit.empty())
      exit = prevExit;
  }
  // An empty list still gets one box that is both entry and exit, so callers have a node to
  // connect to.
  if (Descs.empty()) {
    s += Name + "empty [shape=box label=\"empty\"];\n";
    exit = clusterEntry = Name + "empty";
  }
  s += "}\n";
  QRN_CHECK(!clusterEntry.empty(),
            "entry may not be empty at the end of dumpDotCluster()");
  QRN_CHECK(!exit.empty(), "exit  may not be empty at the end of dumpDotCluster()");
  return DotTriple(clusterEntry, exit, s);
}

} // namespace quarn
