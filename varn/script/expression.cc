// expression.cc -- linker-script expressions: evaluation and printing.

#include <cinttypes>
#include <string>

#include "varn.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"
#include "layout.h"
#include "target.h"

namespace varn
{

// Symbol-table and layout services that script expressions use; each is
// one call of the named neighbour interface.
namespace script_hooks
{

// Symbol_table::lookup, Symbol::is_defined, the sized value and
// Symbol::output_section.  False for a missing or undefined symbol.
static bool
defined_symbol_value(const Symbol_table* symtab, const char* name,
		     uint64_t* value, Output_section** section)
{
  // No symbol table counts as "not defined" instead of a crash: DEFINED then yields 0, while a
  // plain reference reports an undefined symbol.
  if (symtab == NULL)
    return false;
  Symbol* sym = symtab->lookup(name, NULL);
  // A symbol that is known but merely referenced has a table entry too, so finding the entry is
  // not enough.
  if (sym == NULL || !sym->is_defined())
    return false;
  // Symbols exist only once a target was chosen.
  if (parameters->target().get_size() == 32)
    *value = symtab->get_sized_symbol<32>(sym)->value();
  else if (parameters->target().get_size() == 64)
    *value = symtab->get_sized_symbol<64>(sym)->value();
  else
    varn_unreachable();
  *section = sym->output_section();
  return true;
}

// Layout::find_output_section.
static Output_section*
find_output_section(const Layout* layout, const char* name)
{
  // NULL for a missing layout lets Section_expression::value treat it like a section that was not
  // found.
  return layout != NULL ? layout->find_output_section(name) : NULL;
}

// Layout::expected_segment_count.
static int
expected_segment_count(const Layout* layout)
{
  if (layout == NULL)
    return 0;
  const Script_sections* ss = layout->script_options()->script_sections();
  // A nonzero count from the address pass takes precedence over the layout's own expectation; zero
  // means the pass has none to offer.
  if (ss->address_pass_segment_count() != 0)
    return ss->address_pass_segment_count();
  return layout->expected_segment_count();
}

} // End namespace script_hooks.

// What a node needs while it is evaluated: the inputs, and two places for side results.
// eval_maybe_dot builds a new one for each operand, so an operand can be given other result
// pointers than its parent.
struct Expression::Expression_eval_info
{
  const Symbol_table* symtab;
  const Layout* layout;
  bool check_assertions;
  // When false, dot_value and dot_section carry nothing useful and a "." in the expression is an
  // error.
  bool is_dot_available;
  uint64_t dot_value;
  Output_section* dot_section;
  // Receives the section the result is relative to, or NULL for an absolute result. The pointer
  // itself is NULL when the caller does not want to know, so a node must test it before writing.
  Output_section** result_section_pointer;
  // Nodes only raise this value, and eval_maybe_dot does not reset it. A caller that passes a
  // pointer must initialize it first, as the binary operators do with 0.
  uint64_t* result_alignment_pointer;
};

// For expressions outside SECTIONS, where "." has no meaning. The section and alignment of the
// result are dropped.
uint64_t
Expression::eval(const Symbol_table* symtab, const Layout* layout,
		 bool check_assertions)
{
  return this->eval_maybe_dot(symtab, layout, check_assertions, false, 0,
			      NULL, NULL, NULL, false);
}

// For expressions inside SECTIONS. IS_SECTION_DOT_ASSIGNMENT is meant for ". = value" in an
// output-section body, where a plain number counts from the section start.
uint64_t
Expression::eval_with_dot(const Symbol_table* symtab, const Layout* layout,
			  bool check_assertions, uint64_t dot_value,
			  Output_section* dot_section,
			  Output_section** result_section,
			  uint64_t* result_alignment,
			  bool is_section_dot_assignment)
{
  return this->eval_maybe_dot(symtab, layout, check_assertions, true,
			      dot_value, dot_section, result_section,
			      result_alignment, is_section_dot_assignment);
}

// The address of OS, 0 while an address pass has not reached it yet
// (the statement that names it comes first or is its own, or failed).
static uint64_t
section_address(const Output_section* os)
{ return os->is_address_valid() ? os->address() : 0; }

// The common entry for whole expressions and for operands. It clears the result section, lets the
// node compute its value, and finally turns a plain number into a section offset if asked.
// Operands are evaluated with that last flag false, so the section address is added once, at the
// outermost level.
uint64_t
Expression::eval_maybe_dot(const Symbol_table* symtab, const Layout* layout,
			   bool check_assertions, bool is_dot_available,
			   uint64_t dot_value, Output_section* dot_section,
			   Output_section** result_section_pointer,
			   uint64_t* result_alignment_pointer,
			   bool is_section_dot_assignment)
{
  Expression_eval_info eei;
  eei.symtab = symtab;
  eei.layout = layout;
  eei.check_assertions = check_assertions;
  eei.is_dot_available = is_dot_available;
  eei.dot_value = dot_value;
  eei.dot_section = dot_section;

  // Absolute unless a node says otherwise.
  if (result_section_pointer != NULL)
    *result_section_pointer = NULL;
  eei.result_section_pointer = result_section_pointer;
  eei.result_alignment_pointer = result_alignment_pointer;

  // The node may overwrite the NULL stored above. One that does not, such as a number or SIZEOF,
  // thereby yields an absolute value without any code for it.
  uint64_t val = this->value(&eei);

  // A plain number assigned to "." inside an output section is an
  // offset within that section.
  if (is_section_dot_assignment
      && result_section_pointer != NULL
      && *result_section_pointer == NULL
      && dot_section != NULL)
    {
      // With the section at 0x1000, ". = 0x20" becomes 0x1020, relative to that section. ". = . +
      // 0x20" does not come here, because "." has already marked the result as section relative.
      val += section_address(dot_section);
      *result_section_pointer = dot_section;
    }
  return val;
}

// Section-relative warnings are for relocatable links only.
static bool
is_relocatable_link()
{
  // Options are consulted only once they are valid; before that the link counts as not relocatable
  // and no such warning is given.
  return parameters->options_valid() && parameters->options().relocatable();
}

// A number.

class Integer_expression : public Expression
{
 public:
  Integer_expression(uint64_t val)
    : val_(val)
  { }

  // Needs nothing from the context and leaves the result section at NULL, so a number is absolute.
  uint64_t
  value(const Expression_eval_info*)
  { return this->val_; }

  // Prints hexadecimal whatever the script used, so 16 appears as 0x10.
  void
  print(FILE* f) const
  { fprintf(f, "0x%llx", static_cast<unsigned long long>(this->val_)); }

 private:
  uint64_t val_;
};

// A symbol's value.

class Symbol_expression : public Expression
{
 public:
  Symbol_expression(const char* name, size_t length)
    : name_(name, length)
  { }

  uint64_t
  value(const Expression_eval_info*);

  void
  print(FILE* f) const
  { fprintf(f, "%s", this->name_.c_str()); }

 private:
  std::string name_;
};

// The value comes with the symbol's output section, which keeps arithmetic such as "sym + 4"
// relative to that section.
uint64_t
Symbol_expression::value(const Expression_eval_info* eei)
{
  uint64_t val;
  Output_section* section;
  if (!script_hooks::defined_symbol_value(eei->symtab, this->name_.c_str(),
					  &val, &section))
    {
      // Evaluation goes on with 0 after the error, so further problems in the script can still be
      // reported.
      varn_error(_("undefined symbol '%s' referenced in expression"),
		 this->name_.c_str());
      return 0;
    }
  if (eei->result_section_pointer != NULL)
    *eei->result_section_pointer = section;
  return val;
}

// The location counter.

class Dot_expression : public Expression
{
 public:
  Dot_expression()
  { }

  uint64_t
  value(const Expression_eval_info*);

  void
  print(FILE* f) const
  { fprintf(f, "."); }
};

// The dot value is already an address; the section is reported beside it and not added to it. At
// top level dot_section is NULL and "." is absolute.
uint64_t
Dot_expression::value(const Expression_eval_info* eei)
{
  if (!eei->is_dot_available)
    {
      varn_error(_("invalid reference to dot symbol outside of "
		   "SECTIONS clause"));
      return 0;
    }
  if (eei->result_section_pointer != NULL)
    *eei->result_section_pointer = eei->dot_section;
  return eei->dot_value;
}

// Operators of one operand.

class Unary_expression : public Expression
{
 public:
  Unary_expression(Expression* arg)
    : arg_(arg)
  { }

 protected:
  // The caller chooses where the operand's section goes, while the alignment pointer is passed
  // straight through. An ALIGN inside ABSOLUTE or ASSERT can therefore still raise the alignment
  // seen outside.
  uint64_t
  arg_value(const Expression_eval_info* eei,
	    Output_section** arg_section_pointer) const
  {
    return this->arg_->eval_maybe_dot(eei->symtab, eei->layout,
				      eei->check_assertions,
				      eei->is_dot_available,
				      eei->dot_value, eei->dot_section,
				      arg_section_pointer,
				      eei->result_alignment_pointer,
				      false);
  }

  void
  arg_print(FILE* f) const
  { this->arg_->print(f); }

  // Not deleted here. Operand nodes can be shared between parents, as in
  // script_exp_function_data_segment_align, so a destructor that freed them could free one twice.
  Expression* arg_;
};

// Builds the class and the grammar callback for one operator. The operand's section goes into a
// local and is not passed on, so the result is absolute. Arithmetic is on unsigned 64-bit values:
// minus applied to 1 gives 0xffffffffffffffff, and logical not gives 0 or 1.
#define UNARY_EXPRESSION(NAME, OPERATOR)				\
  class Unary_ ## NAME : public Unary_expression			\
  {									\
  public:								\
    Unary_ ## NAME(Expression* arg)					\
      : Unary_expression(arg)						\
    { }									\
									\
    uint64_t								\
    value(const Expression_eval_info* eei)				\
    {									\
      Output_section* arg_section;					\
      uint64_t ret = OPERATOR this->arg_value(eei, &arg_section);	\
      if (arg_section != NULL && is_relocatable_link())			\
	varn_warning(_("unary " #NAME " applied to section "		\
		       "relative value"));				\
      return ret;							\
    }									\
									\
    void								\
    print(FILE* f) const						\
    {									\
      fprintf(f, "(%s ", #OPERATOR);					\
      this->arg_print(f);						\
      fprintf(f, ")");							\
    }									\
  };									\
									\
  extern "C" Expression*						\
  script_exp_unary_ ## NAME(Expression* arg)				\
  { return new Unary_ ## NAME(arg); }

UNARY_EXPRESSION(minus, -)
UNARY_EXPRESSION(logical_not, !)
UNARY_EXPRESSION(bitwise_not, ~)

#undef UNARY_EXPRESSION

// Operators of two operands.

class Binary_expression : public Expression
{
 public:
  Binary_expression(Expression* left, Expression* right)
    : left_(left), right_(right)
  { }

 protected:
  // Section and alignment go to places picked by the operator, because it has to see both sides
  // before it can say what the result belongs to. The final false keeps a number operand from
  // being read as an offset: in ". = 0x10 + 4" the section address is added to the sum, not to
  // both parts.
  uint64_t
  left_value(const Expression_eval_info* eei,
	     Output_section** section_pointer,
	     uint64_t* alignment_pointer) const
  {
    return this->left_->eval_maybe_dot(eei->symtab, eei->layout,
				       eei->check_assertions,
				       eei->is_dot_available,
				       eei->dot_value, eei->dot_section,
				       section_pointer, alignment_pointer,
				       false);
  }

  uint64_t
  right_value(const Expression_eval_info* eei,
	      Output_section** section_pointer,
	      uint64_t* alignment_pointer) const
  {
    return this->right_->eval_maybe_dot(eei->symtab, eei->layout,
					eei->check_assertions,
					eei->is_dot_available,
					eei->dot_value, eei->dot_section,
					section_pointer, alignment_pointer,
					false);
  }

  void
  left_print(FILE* f) const
  { this->left_->print(f); }

  void
  right_print(FILE* f) const
  { this->right_->print(f); }

  // "(LEFT OP RIGHT)".
  void
  print_binary(FILE* f, const char* op) const
  {
    fprintf(f, "(");
    this->left_print(f);
    fprintf(f, " %s ", op);
    this->right_print(f);
    fprintf(f, ")");
  }

  // "NAME(LEFT, RIGHT)".
  void
  print_function(FILE* f, const char* function_name) const
  {
    fprintf(f, "%s(", function_name);
    this->left_print(f);
    fprintf(f, ", ");
    this->right_print(f);
    fprintf(f, ")");
  }

  Expression* left_;
  Expression* right_;
};

// KEEP_LEFT and KEEP_RIGHT say which section-relative side the result
// stays relative to; WARN_COND is the condition for the -r warning.
// Division and remainder check their divisor.

enum Binary_check
{
  // For operators that accept 0 on the right side.
  CHECK_NONE,
  CHECK_DIV,
  CHECK_MOD
};

// OPERATOR is an expression over the locals left and right, and WARN_COND one over left_section
// and right_section, so those names are part of the macro's contract. Both operands are evaluated
// before OPERATOR is applied, also for "&&" and "||"; an undefined symbol on the right is reported
// even if the left side is 0. When a side is kept, its section and its alignment go to the result;
// otherwise the result is absolute.
#define BINARY_EXPRESSION(NAME, OPERATOR, PRINTED, KEEP_LEFT, KEEP_RIGHT, \
			  WARN_COND, CHECK)				\
  class Binary_ ## NAME : public Binary_expression			\
  {									\
  public:								\
    Binary_ ## NAME(Expression* left, Expression* right)		\
      : Binary_expression(left, right)					\
    { }									\
									\
    uint64_t								\
    value(const Expression_eval_info* eei)				\
    {									\
      Output_section* left_section;					\
      uint64_t left_alignment = 0;					\
      uint64_t left = this->left_value(eei, &left_section,		\
				       &left_alignment);		\
      Output_section* right_section;					\
      uint64_t right_alignment = 0;					\
      uint64_t right = this->right_value(eei, &right_section,		\
					 &right_alignment);		\
      if (KEEP_RIGHT && left_section == NULL && right_section != NULL) \
	{								\
	  if (eei->result_section_pointer != NULL)			\
	    *eei->result_section_pointer = right_section;		\
	  if (eei->result_alignment_pointer != NULL			\
	      && right_alignment > *eei->result_alignment_pointer)	\
	    *eei->result_alignment_pointer = right_alignment;		\
	}								\
      else if (KEEP_LEFT && left_section != NULL			\
	       && right_section == NULL)				\
	{								\
	  if (eei->result_section_pointer != NULL)			\
	    *eei->result_section_pointer = left_section;		\
	  if (eei->result_alignment_pointer != NULL			\
	      && left_alignment > *eei->result_alignment_pointer)	\
	    *eei->result_alignment_pointer = left_alignment;		\
	}								\
      else if ((WARN_COND) && is_relocatable_link())			\
	varn_warning(_("binary " #NAME " applied to section "		\
		       "relative value"));				\
      if (CHECK == CHECK_DIV && right == 0)				\
	{								\
	  varn_error(_("div by zero"));					\
	  return 0;							\
	}								\
      if (CHECK == CHECK_MOD && right == 0)				\
	{								\
	  varn_error(_("mod by zero"));					\
	  return 0;							\
	}								\
      return OPERATOR;							\
    }									\
									\
    void								\
    print(FILE* f) const						\
    { this->print_binary(f, PRINTED); }					\
  };									\
									\
  extern "C" Expression*						\
  script_exp_binary_ ## NAME(Expression* left, Expression* right)	\
  { return new Binary_ ## NAME(left, right); }

// Fits operators such as "*", for which a section-relative operand on either side has no
// relocatable meaning.
#define EITHER (left_section != NULL || right_section != NULL)
// Fits operators that keep a single section-relative side. That case is handled before the warning
// is considered, which leaves two such operands to warn about.
#define BOTH (left_section != NULL && right_section != NULL)
// Fits subtraction and comparison, where two addresses in the same section are fine because the
// section's start cancels out. Two absolute values compare equal here too, as both are NULL.
#define NOT_SAME (left_section != right_section)

// Comparisons, division and right shift work on unsigned values, so "-1 > 1" is true. Shift counts
// are masked to 0..63 because C++ does not define a shift by 64 or more; a count of 65 shifts by
// 1. "section - number" stays relative, but "number - section" does not.
BINARY_EXPRESSION(mult, left * right, "*", false, false, EITHER, CHECK_NONE)
BINARY_EXPRESSION(div, (right == 0 ? 0 : left / right), "/", false, false,
		  EITHER, CHECK_DIV)
BINARY_EXPRESSION(mod, (right == 0 ? 0 : left % right), "%", false, false,
		  EITHER, CHECK_MOD)
BINARY_EXPRESSION(add, left + right, "+", true, true, BOTH, CHECK_NONE)
BINARY_EXPRESSION(sub, left - right, "-", true, false, NOT_SAME, CHECK_NONE)
BINARY_EXPRESSION(lshift, left << (right & 63), "<<", false, false, EITHER,
		  CHECK_NONE)
BINARY_EXPRESSION(rshift, left >> (right & 63), ">>", false, false, EITHER,
		  CHECK_NONE)
BINARY_EXPRESSION(eq, left == right, "==", false, false, NOT_SAME,
		  CHECK_NONE)
BINARY_EXPRESSION(ne, left != right, "!=", false, false, NOT_SAME,
		  CHECK_NONE)
BINARY_EXPRESSION(le, left <= right, "<=", false, false, NOT_SAME,
		  CHECK_NONE)
BINARY_EXPRESSION(ge, left >= right, ">=", false, false, NOT_SAME,
		  CHECK_NONE)
BINARY_EXPRESSION(lt, left < right, "<", false, false, NOT_SAME, CHECK_NONE)
BINARY_EXPRESSION(gt, left > right, ">", false, false, NOT_SAME, CHECK_NONE)
BINARY_EXPRESSION(bitwise_and, left & right, "&", true, true, BOTH,
		  CHECK_NONE)
BINARY_EXPRESSION(bitwise_xor, left ^ right, "^", true, true, BOTH,
		  CHECK_NONE)
BINARY_EXPRESSION(bitwise_or, left | right, "|", true, true, BOTH,
		  CHECK_NONE)
BINARY_EXPRESSION(logical_and, left && right, "&&", false, false, EITHER,
		  CHECK_NONE)
BINARY_EXPRESSION(logical_or, left || right, "||", false, false, EITHER,
		  CHECK_NONE)

#undef EITHER
#undef BOTH
#undef NOT_SAME
#undef BINARY_EXPRESSION

// The conditional operator.

class Trinary_expression : public Expression
{
 public:
  Trinary_expression(Expression* arg1, Expression* arg2, Expression* arg3)
    : arg1_(arg1), arg2_(arg2), arg3_(arg3)
  { }

 protected:
  // Unlike the binary helpers it takes the operand as a parameter, so that value() can evaluate
  // the condition and just one of the two branches.
  uint64_t
  arg_value(const Expression_eval_info* eei, Expression* arg,
	    Output_section** section_pointer,
	    uint64_t* alignment_pointer) const
  {
    return arg->eval_maybe_dot(eei->symtab, eei->layout,
			       eei->check_assertions, eei->is_dot_available,
			       eei->dot_value, eei->dot_section,
			       section_pointer, alignment_pointer, false);
  }

  Expression* arg1_;
  Expression* arg2_;
  Expression* arg3_;
};

// Only the chosen branch is evaluated. "DEFINED(x) ? x : 0" therefore works for a missing x, whose
// reference would otherwise be reported as an error.
class Trinary_cond : public Trinary_expression
{
 public:
  Trinary_cond(Expression* arg1, Expression* arg2, Expression* arg3)
    : Trinary_expression(arg1, arg2, arg3)
  { }

  uint64_t
  value(const Expression_eval_info* eei)
  {
    Output_section* arg1_section;
    // The condition's section goes into an unused local and its alignment is dropped, so neither
    // affects the result. Section and alignment come from the chosen branch alone.
    uint64_t arg1 = this->arg_value(eei, this->arg1_, &arg1_section, NULL);
    return (arg1
	    ? this->arg_value(eei, this->arg2_, eei->result_section_pointer,
			      eei->result_alignment_pointer)
	    : this->arg_value(eei, this->arg3_, eei->result_section_pointer,
			      eei->result_alignment_pointer));
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "(");
    this->arg1_->print(f);
    fprintf(f, " ? ");
    this->arg2_->print(f);
    fprintf(f, " : ");
    this->arg3_->print(f);
    fprintf(f, ")");
  }
};

// MAX and MIN.

class Max_min_expression : public Binary_expression
{
 public:
  // One class serves both functions; IS_MAX picks the direction of the comparison and the printed
  // name.
  Max_min_expression(Expression* left, Expression* right, bool is_max)
    : Binary_expression(left, right), is_max_(is_max)
  { }

  uint64_t
  value(const Expression_eval_info* eei)
  {
    Output_section* left_section;
    uint64_t left_alignment = 0;
    uint64_t left = this->left_value(eei, &left_section, &left_alignment);
    Output_section* right_section;
    uint64_t right_alignment = 0;
    uint64_t right = this->right_value(eei, &right_section,
				       &right_alignment);
    // Two operands in the same section, or two absolute ones, keep that relation. With mixed
    // operands the result is absolute, and a relocatable link warns.
    if (left_section == right_section)
      {
	if (eei->result_section_pointer != NULL)
	  *eei->result_section_pointer = left_section;
      }
    else if ((left_section != NULL || right_section != NULL)
	     && is_relocatable_link())
      {
	if (this->is_max_)
	  varn_warning(_("max applied to section relative value"));
	else
	  varn_warning(_("min applied to section relative value"));
      }
    uint64_t result;
    uint64_t alignment;
    // For equal values either side would do as the result, so the stricter of the two alignments
    // is reported.
    if (left == right)
      {
	// The branch after this one covers both functions with a single comparison. For 8 and 3, "left
	// > right" is true: MAX takes the left side, 8, while MIN goes on to the last branch and takes
	// 3.
	result = left;
	alignment = std::max(left_alignment, right_alignment);
      }
    else if ((left > right) == this->is_max_)
      {
	result = left;
	alignment = left_alignment;
      }
    else
      {
	result = right;
	alignment = right_alignment;
      }
    // Raises the caller's alignment and does not lower it, so the largest request in a larger
    // expression survives.
    if (eei->result_alignment_pointer != NULL
	&& alignment > *eei->result_alignment_pointer)
      *eei->result_alignment_pointer = alignment;
    return result;
  }

  void
  print(FILE* f) const
  { this->print_function(f, this->is_max_ ? "MAX" : "MIN"); }

 private:
  bool is_max_;
};

// ALIGN(value, alignment).

class Align_expression : public Binary_expression
{
 public:
  Align_expression(Expression* left, Expression* right)
    : Binary_expression(left, right)
  { }

  uint64_t
  value(const Expression_eval_info* eei)
  {
    Output_section* align_section;
    // The alignment operand is evaluated into its own section variable, because the section of the
    // result has to come from the value on the left.
    uint64_t align = this->right_value(eei, &align_section, NULL);
    if (align_section != NULL && is_relocatable_link())
      varn_warning(_("aligning to section relative value"));

    if (eei->result_alignment_pointer != NULL
	&& align > *eei->result_alignment_pointer)
      {
	// Reports a power of two by clearing the lowest set bit until one remains: 24 is 11000 in
	// binary and becomes 16. An alignment of 0 cannot get here, since it is not greater than the
	// value it is compared with.
	uint64_t a = align;
	while ((a & (a - 1)) != 0)
	  a &= a - 1;
	*eei->result_alignment_pointer = a;
      }

    // Passing the result pointer on makes an aligned section-relative value stay relative to its
    // section. Alignments requested inside the left operand are not reported.
    uint64_t value = this->left_value(eei, eei->result_section_pointer, NULL);
    // Alignments of 0 and 1 change nothing, and leaving here keeps 0 out of the division below.
    if (align <= 1)
      return value;
    // Division instead of a mask allows alignments that are not powers of two: 50 aligned to 24 is
    // 73 / 24 * 24, which is 72.
    return ((value + align - 1) / align) * align;
  }

  void
  print(FILE* f) const
  { this->print_function(f, "ALIGN"); }
};

// ABSOLUTE.

class Absolute_expression : public Unary_expression
{
 public:
  Absolute_expression(Expression* arg)
    : Unary_expression(arg)
  { }

  uint64_t
  value(const Expression_eval_info* eei)
  {
    // The number itself does not change, as values are addresses already; what is lost is the link
    // to the section. With dot at 0x1010, ABSOLUTE(.) is still 0x1010.
    uint64_t ret = this->arg_value(eei, NULL);
    // The value is absolute whatever the operand was.
    if (eei->result_section_pointer != NULL)
      *eei->result_section_pointer = NULL;
    return ret;
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "ABSOLUTE(");
    this->arg_print(f);
    fprintf(f, ")");
  }
};

// ASSERT in an expression.

class Assert_expression : public Unary_expression
{
 public:
  Assert_expression(Expression* arg, const char* message, size_t length)
    : Unary_expression(arg), message_(message, length)
  { }

  // Passes value and section of its operand through, so an ASSERT can stand in the middle of a
  // larger expression.
  uint64_t
  value(const Expression_eval_info* eei)
  {
    uint64_t value = this->arg_value(eei, eei->result_section_pointer);
    // Zero means failure. The message is passed as an argument to "%s", so a percent sign in the
    // script's text is not read as a format. With check_assertions false the value is still
    // returned but nothing is reported.
    if (!value && eei->check_assertions)
      varn_error("%s", this->message_.c_str());
    return value;
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "ASSERT(");
    this->arg_print(f);
    fprintf(f, ", %s)", this->message_.c_str());
  }

 private:
  std::string message_;
};

// SEGMENT_START(name, default).

class Segment_start_expression : public Unary_expression
{
 public:
  Segment_start_expression(const char* segment_name, size_t length,
			   Expression* default_value)
    : Unary_expression(default_value), segment_name_(segment_name, length)
  { }

  // An address set with -Ttext, -Tdata or -Tbss replaces the default for the segment named exactly
  // ".text", ".data" or ".bss"; other names use the default. An override returns before the
  // default expression is evaluated, so errors in that expression do not show up.
  uint64_t
  value(const Expression_eval_info* eei)
  {
    if (parameters->options_valid())
      {
	const General_options& options(parameters->options());
	if (this->segment_name_ == ".text" && options.user_set_Ttext())
	  return options.Ttext();
	if (this->segment_name_ == ".data" && options.user_set_Tdata())
	  return options.Tdata();
	if (this->segment_name_ == ".bss" && options.user_set_Tbss())
	  return options.Tbss();
      }
    uint64_t ret = this->arg_value(eei, NULL);
    // The default is reduced to an absolute value, which matches the option values: they return
    // with the result section still at NULL.
    if (eei->result_section_pointer != NULL)
      *eei->result_section_pointer = NULL;
    return ret;
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "SEGMENT_START(\"%s\", ", this->segment_name_.c_str());
    this->arg_print(f);
    fprintf(f, ")");
  }

 private:
  std::string segment_name_;
};

// ADDR, LOADADDR, SIZEOF and ALIGNOF.

class Section_expression : public Expression
{
 public:
  Section_expression(const char* section_name, size_t length)
    : section_name_(section_name, length)
  { }

  uint64_t
  value(const Expression_eval_info*);

  void
  print(FILE* f) const
  { fprintf(f, "%s(%s)", this->function_name(), this->section_name_.c_str()); }

 protected:
  // May set the result section through the context, since a real section is at hand.
  virtual uint64_t
  value_from_output_section(const Expression_eval_info*,
			    Output_section*) = 0;

  // Gets plain numbers and no context, so its result stays absolute.
  virtual uint64_t
  value_from_script_output_section(uint64_t address, uint64_t load_address,
				   uint64_t addralign, uint64_t size) = 0;

  virtual const char*
  function_name() const = 0;

 private:
  std::string section_name_;
};

// The layout is asked first because it holds the real section. A script definition without one is
// the fallback and can still answer, for instance with a size of 0. A name known to neither is an
// error, and the value is 0.
uint64_t
Section_expression::value(const Expression_eval_info* eei)
{
  const char* section_name = this->section_name_.c_str();
  Output_section* os = script_hooks::find_output_section(eei->layout,
							  section_name);
  if (os != NULL)
    return this->value_from_output_section(eei, os);

  uint64_t address;
  uint64_t load_address;
  uint64_t addralign;
  uint64_t size;
  if (eei->layout != NULL && eei->layout->script_options() != NULL)
    {
      const Script_sections* ss =
	eei->layout->script_options()->script_sections();
      // The four locals are filled in only when this returns true, and are read in that case
      // alone.
      if (ss->get_output_section_info(section_name, &address, &load_address,
				      &addralign, &size))
	return this->value_from_script_output_section(address, load_address,
						      addralign, size);
    }

  varn_error(_("%s called on nonexistent output section '%s'"),
	     this->function_name(), section_name);
  return 0;
}

class Addr_expression : public Section_expression
{
 public:
  Addr_expression(const char* section_name, size_t length)
    : Section_expression(section_name, length)
  { }

 protected:
  // The result is relative to the section, so "ADDR(.data) + 4" stays tied to .data. The address
  // is 0 as long as the section has no valid one.
  uint64_t
  value_from_output_section(const Expression_eval_info* eei,
			    Output_section* os)
  {
    if (eei->result_section_pointer != NULL)
      *eei->result_section_pointer = os;
    return section_address(os);
  }

  uint64_t
  value_from_script_output_section(uint64_t address, uint64_t, uint64_t,
				   uint64_t)
  { return address; }

  const char*
  function_name() const
  { return "ADDR"; }
};

class Loadaddr_expression : public Section_expression
{
 public:
  Loadaddr_expression(const char* section_name, size_t length)
    : Section_expression(section_name, length)
  { }

 protected:
  // A load address set for the section is returned as an absolute number. Otherwise the section
  // loads at its own address, and the result is relative to it just as for ADDR.
  uint64_t
  value_from_output_section(const Expression_eval_info* eei,
			    Output_section* os)
  {
    if (os->has_load_address())
      return os->load_address();
    if (eei->result_section_pointer != NULL)
      *eei->result_section_pointer = os;
    return section_address(os);
  }

  uint64_t
  value_from_script_output_section(uint64_t, uint64_t load_address, uint64_t,
				   uint64_t)
  { return load_address; }

  const char*
  function_name() const
  { return "LOADADDR"; }
};

class Sizeof_expression : public Section_expression
{
 public:
  Sizeof_expression(const char* section_name, size_t length)
    : Section_expression(section_name, length)
  { }

 protected:
  // Gives the size at the moment of evaluation; a section that grows later would give a larger
  // value. A size is a plain number, so no section is reported.
  uint64_t
  value_from_output_section(const Expression_eval_info*, Output_section* os)
  { return os->current_data_size(); }

  uint64_t
  value_from_script_output_section(uint64_t, uint64_t, uint64_t,
				   uint64_t size)
  { return size; }

  const char*
  function_name() const
  { return "SIZEOF"; }
};

class Alignof_expression : public Section_expression
{
 public:
  Alignof_expression(const char* section_name, size_t length)
    : Section_expression(section_name, length)
  { }

 protected:
  // The value depends on when it is read, too, as it is taken from the section at evaluation time.
  // It is reported as a number and does not raise the alignment of the enclosing expression.
  uint64_t
  value_from_output_section(const Expression_eval_info*, Output_section* os)
  { return os->addralign(); }

  uint64_t
  value_from_script_output_section(uint64_t, uint64_t, uint64_t addralign,
				   uint64_t)
  { return addralign; }

  const char*
  function_name() const
  { return "ALIGNOF"; }
};

// SIZEOF_HEADERS.

class Sizeof_headers_expression : public Expression
{
 public:
  Sizeof_headers_expression()
  { }

  uint64_t
  value(const Expression_eval_info* eei)
  {
    // The headers grow with the number of segments, so the value depends on the count known at
    // this point. For two segments it is 52 + 64 = 116 on a 32-bit target and 64 + 112 = 176
    // otherwise.
    uint64_t count = script_hooks::expected_segment_count(eei->layout);
    if (parameters->target().get_size() == 32)
      return 52 + 32 * count;
    return 64 + 56 * count;
  }

  void
  print(FILE* f) const
  { fprintf(f, "SIZEOF_HEADERS"); }
};

// DEFINED(symbol).

class Defined_expression : public Expression
{
 public:
  Defined_expression(const char* symbol_name, size_t length)
    : symbol_name_(symbol_name, length)
  { }

  // Asks the same question as Symbol_expression but treats "no" as the answer 0 and not as an
  // error. The value and section are there because the helper writes them on success; they are not
  // used.
  uint64_t
  value(const Expression_eval_info* eei)
  {
    uint64_t value;
    Output_section* section;
    return script_hooks::defined_symbol_value(eei->symtab,
					      this->symbol_name_.c_str(),
					      &value, &section) ? 1 : 0;
  }

  void
  print(FILE* f) const
  { fprintf(f, "DEFINED(%s)", this->symbol_name_.c_str()); }

 private:
  std::string symbol_name_;
};

// CONSTANT(MAXPAGESIZE) and CONSTANT(COMMONPAGESIZE).

enum Constant_function
{
  CONSTANT_MAXPAGESIZE,
  CONSTANT_COMMONPAGESIZE
};

class Constant_expression : public Expression
{
 public:
  Constant_expression(const char* name, size_t length);

  // The page size is read from the target at evaluation time, so the expression can be built
  // before a target is chosen.
  uint64_t
  value(const Expression_eval_info*)
  {
    if (this->function_ == CONSTANT_COMMONPAGESIZE)
      return parameters->target().common_pagesize();
    return parameters->target().abi_pagesize();
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "CONSTANT(%s)", (this->function_ == CONSTANT_MAXPAGESIZE
				? "MAXPAGESIZE" : "COMMONPAGESIZE"));
  }

 private:
  Constant_function function_;
};

// The name is resolved once, while the script is parsed. An unknown name is reported and function_
// keeps its initial CONSTANT_MAXPAGESIZE, so the node can still be evaluated and printed.
Constant_expression::Constant_expression(const char* name, size_t length)
  : function_(CONSTANT_MAXPAGESIZE)
{
  std::string s(name, length);
  if (s == "MAXPAGESIZE")
    this->function_ = CONSTANT_MAXPAGESIZE;
  else if (s == "COMMONPAGESIZE")
    this->function_ = CONSTANT_COMMONPAGESIZE;
  else
    varn_error(_("unknown constant %s"), s.c_str());
}

} // End namespace varn.

using namespace varn;

// The construction callbacks of the grammar.

extern "C" Expression*
script_exp_integer(uint64_t val)
{ return new Integer_expression(val); }

extern "C" Expression*
script_exp_string(const char* name, size_t length)
{
  // Only the exact name "." is the location counter; ".text" is longer and becomes a symbol. The
  // length is tested first, so name[0] is not read for an empty name.
  if (length == 1 && name[0] == '.')
    return new Dot_expression();
  return new Symbol_expression(name, length);
}

extern "C" Expression*
script_exp_trinary_cond(Expression* arg1, Expression* arg2, Expression* arg3)
{ return new Trinary_cond(arg1, arg2, arg3); }

extern "C" Expression*
script_exp_function_max(Expression* left, Expression* right)
{ return new Max_min_expression(left, right, true); }

extern "C" Expression*
script_exp_function_min(Expression* left, Expression* right)
{ return new Max_min_expression(left, right, false); }

extern "C" Expression*
script_exp_function_absolute(Expression* arg)
{ return new Absolute_expression(arg); }

extern "C" Expression*
script_exp_function_align(Expression* left, Expression* right)
{ return new Align_expression(left, right); }

// The message is copied by the node's string member, so the parser's buffer need not outlive this
// call.
extern "C" Expression*
script_exp_function_assert(Expression* expr, const char* message,
			   size_t length)
{ return new Assert_expression(expr, message, length); }

extern "C" Expression*
script_exp_function_addr(const char* name, size_t length)
{ return new Addr_expression(name, length); }

extern "C" Expression*
script_exp_function_loadaddr(const char* name, size_t length)
{ return new Loadaddr_expression(name, length); }

extern "C" Expression*
script_exp_function_sizeof(const char* name, size_t length)
{ return new Sizeof_expression(name, length); }

extern "C" Expression*
script_exp_function_alignof(const char* name, size_t length)
{ return new Alignof_expression(name, length); }

extern "C" Expression*
script_exp_function_sizeof_headers()
{ return new Sizeof_headers_expression(); }

extern "C" Expression*
script_exp_function_defined(const char* name, size_t length)
{ return new Defined_expression(name, length); }

extern "C" Expression*
script_exp_function_constant(const char* name, size_t length)
{ return new Constant_expression(name, length); }

// DEFAULT_VALUE becomes the operand of the unary base class, which evaluates it when no option
// overrides the segment.
extern "C" Expression*
script_exp_function_segment_start(const char* name, size_t length,
				  Expression* default_value)
{ return new Segment_start_expression(name, length, default_value); }

// ALIGN(., maximum) + (. & (maximum - 1)); the common page size is not
// used.

extern "C" Expression*
script_exp_function_data_segment_align(Expression* left, Expression*)
{
  // Moves to the next maximum page while keeping the offset within the page. For dot 0x1234 and a
  // maximum of 0x1000, ALIGN gives 0x2000, the offset is 0x234, and the sum is 0x2234. At 0x2000
  // the offset is 0 and dot does not move.
  Expression* dot = script_exp_string(".", 1);
  Expression* align = script_exp_function_align(dot, left);
  Expression* one = script_exp_integer(1);
  // LEFT is now used by two nodes, the ALIGN above and this mask. The mask picks out the page
  // offset only if the maximum is a power of two.
  Expression* mask = script_exp_binary_sub(left, one);
  Expression* offset = script_exp_binary_bitwise_and(script_exp_string(".", 1),
						      mask);
  // Outside output sections "." is absolute, so both terms are plain numbers and the addition
  // gives no section-relative warning.
  return script_exp_binary_add(align, offset);
}

// Yields its second operand unchanged and adds no padding. Marking the relro statements is
// separate work, done by Script_sections::data_segment_relro_end.
extern "C" Expression*
script_exp_function_data_segment_relro_end(Expression*, Expression* right)
{ return right; }

// Returns the operand node itself, so a printed script shows the bare expression without the
// function name.
extern "C" Expression*
script_exp_function_data_segment_end(Expression* val)
{ return val; }
