//===- pattern/PatternDesc.h - Descriptor of a produced pattern -*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERNDESC_H
#define QUARN_PATTERN_PATTERNDESC_H

#include "pattern/PatternExecution.h"

#include <string>
#include <tuple>
#include <vector>

namespace quarn {

class Pattern;
class QrnCtx;

// (entry node, exit node, dot content) of a pattern tree drawing.
using DotTriple = std::tuple<std::string, std::string, std::string>;

class PatternDesc {
  const Pattern *producer;

protected:
  explicit PatternDesc(const Pattern *Producer) : producer(Producer) {}

  // Two blanks per indent level, the line and a line feed.
  std::string dumpString(const QrnCtx &GCtx, unsigned Indent,
                         std::string Line) const;
  // Each element's dump at the same indent; "<empty block>" for none.
  std::string dumpBlock(const QrnCtx &GCtx, unsigned Indent,
                        std::vector<PatternDesc *> Descs) const;

public:
  PatternDesc(const PatternDesc &) = delete;
  PatternDesc &operator=(const PatternDesc &) = delete;

  // The execution of running the instance once more.
  virtual PatternExecution nextExecution(const QrnCtx &GCtx) = 0;
  virtual std::string dump(const QrnCtx &GCtx, unsigned Indent) const = 0;
  // Three empty strings: drawn as a line of text in the enclosing cluster.
  virtual DotTriple dumpDot(const QrnCtx &GCtx) const;
  virtual ~PatternDesc();

  const Pattern *getProducer() const { return producer; }

  // Renders a descriptor list as a dot subgraph.
  static DotTriple dumpDotCluster(const QrnCtx &GCtx, const std::string &Name,
                                  const std::string &Label,
                                  const std::string &Color,
                                  std::vector<PatternDesc *> Descs);
};

} // namespace quarn

#endif
