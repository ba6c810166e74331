// Register enumerations and register files of the Korvo core.
#ifndef KORVO_REGISTERS_H
#define KORVO_REGISTERS_H

#include "basic-types.h"

namespace korvo
{
  enum GPR_e
  {
    r0 = 0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14,
    r15, r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28,
    r29, r30, r31,
    NUM_GPR = 32,
    rtr = r27,
    rfp = r28,
    rsp = r29,
    rfb = r30,
    rfo = r31
  };

  /// Predicates p0..p7 and their negations pn0..pn7 (bit 3 = negated).
  enum PRR_e
  {
    p0 = 0, p1, p2, p3, p4, p5, p6, p7,
    pn0 = 8, pn1, pn2, pn3, pn4, pn5, pn6, pn7,
    NUM_PRR = 8,
    NUM_PRRn = 16
  };

  enum SPR_e
  {
    s0 = 0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14,
    s15,
    NUM_SPR = 16,
    sp = s0,
    sl = s2,
    sh = s3,
    ss = s5,
    st = s6,
    srb = s7,
    sro = s8,
    sxb = s9,
    sxo = s10
  };

  /// A register operand as latched in the decode stage.
  template<typename I, typename D>
  class register_operand_t
  {
  public:
    I Index;
    D Value;

    register_operand_t(I index, D value) : Index(index), Value(value) {}

    D get() const { return Value; }
    I get_index() const { return Index; }
  };

  typedef register_operand_t<GPR_e, word_t> GPR_op_t;

  /// One forwarding entry. Index 0 (r0, which reads 0 and is never
  /// forwarded) marks an entry that is not active: the core's forwarding
  /// then compares the index alone.
  template<typename I, typename D>
  class by_pass_t
  {
  public:
    register_operand_t<I, D> Operand;

    by_pass_t() : Operand((I)0, (D)0) {}

    bool active() const { return Operand.Index != (I)0; }

    /// index is not 0.
    void set(I index, D value)
    {
      Operand = register_operand_t<I, D>(index, value);
    }

    /// Not active, holding index 0 and value 0 as when constructed.
    void clear() { Operand = register_operand_t<I, D>((I)0, (D)0); }

    register_operand_t<I, D> get(const register_operand_t<I, D> &op) const
    {
      return (active() && Operand.Index == op.Index) ? Operand : op;
    }
  };

  typedef by_pass_t<GPR_e, word_t> GPR_by_pass_t;

  template<typename I, typename D, unsigned N>
  class register_file_t
  {
  public:
    /// In the object: the stages reach a register with one load.
    D Content[N] = {};

    virtual ~register_file_t() {}

    virtual void set(I index, D value) = 0;

    register_operand_t<I, D> get(I index) const
    {
      return register_operand_t<I, D>(index, Content[index]);
    }

    void set(const register_operand_t<I, D> &op) { set(op.Index, op.Value); }
  };

  class GPR_t : public register_file_t<GPR_e, word_t, NUM_GPR>
  {
  public:
    using register_file_t<GPR_e, word_t, NUM_GPR>::set;
    void set(GPR_e index, word_t value) override
    {
      if (index != r0)
        Content[index] = value;
    }
  };

  class SPR_t : public register_file_t<SPR_e, word_t, NUM_SPR>
  {
  public:
    using register_file_t<SPR_e, word_t, NUM_SPR>::set;
    void set(SPR_e index, word_t value) override { Content[index] = value; }
  };

  class PRR_t : public register_file_t<PRR_e, bit_t, NUM_PRRn>
  {
  public:
    PRR_t()
    {
      for (unsigned i = 0; i < NUM_PRRn; i++)
        Content[i] = i >= NUM_PRR;
      Content[p0] = true;
      Content[pn0] = false;
    }

    using register_file_t<PRR_e, bit_t, NUM_PRRn>::set;
    void set(PRR_e index, bit_t value) override
    {
      if (index == p0 || index == pn0)
        return;
      Content[index] = value;
      Content[index ^ 8] = !value;
    }
  };
}

#endif // KORVO_REGISTERS_H
