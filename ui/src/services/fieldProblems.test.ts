import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, reactive, ref } from 'vue'
import FieldProblemText from '@/components/FieldProblemText.vue'
import MoneyInput from '@/components/MoneyInput.vue'
import { atField, FormErrorBanner, useFormValidation } from './useFormValidation'

// A form whose name belongs to its field, with an amount field that refuses letters.
const EmployeeForm = defineComponent({
  components: { FieldProblemText, FormErrorBanner, MoneyInput },
  setup(_, { expose }) {
    const form = reactive({ name: '', rate: 0 as number | '' })
    const v = useFormValidation(() => [
      ...(form.name.trim() ? [] : [atField('name', 'First name is required')]),
      ...(form.rate ? [] : ['Add a pay rate']),
    ])
    const submitted = ref(0)
    const save = (event: Event) => {
      if (v.validateOnSubmit(event)) submitted.value++
    }
    expose({ form, submitted })
    return { ...v, form, save }
  },
  template: `
    <form novalidate @submit.prevent="save">
      <FormErrorBanner :errors="validationErrors" />
      <input id="name" v-model="form.name" v-bind="marks('name')" />
      <FieldProblemText v-bind="problem('name')" />
      <MoneyInput id="rate" v-model="form.rate" :empty="0" />
      <button type="submit">Save</button>
    </form>`,
})

describe('a field problem', () => {
  it('is listed in the banner and shown at its field, which points at it, until mended', async () => {
    const w = mount(EmployeeForm, { attachTo: document.body })
    const name = w.get('#name')
    expect(name.attributes('aria-invalid')).toBeUndefined()
    expect(w.find('[data-testid=field-problem]').exists()).toBe(false)

    await w.get('form').trigger('submit')
    expect(w.findAll('li').map((li) => li.text())).toEqual(['First name is required', 'Add a pay rate'])
    const shown = w.get('[data-testid=field-problem]')
    expect(shown.text()).toBe('First name is required')
    expect(name.attributes('aria-invalid')).toBe('true')
    expect(name.attributes('aria-describedby')).toBe(shown.attributes('id'))

    await name.setValue('Ann')
    expect(name.attributes('aria-invalid')).toBeUndefined()
    expect(w.find('[data-testid=field-problem]').exists()).toBe(false)
    expect(w.findAll('li').map((li) => li.text())).toEqual(['Add a pay rate'])
    w.unmount()
  })

  it('in a field that refuses its text keeps a novalidate form from saving, with the focus there', async () => {
    const w = mount(EmployeeForm, { attachTo: document.body })
    const vm = w.vm as unknown as { form: { name: string; rate: number | '' }; submitted: number }
    vm.form.name = 'Ann'
    const rate = w.get('#rate')
    await rate.setValue('64x.00')
    vm.form.rate = 64 // what the form held before: only the field's own refusal stops the save
    await w.get('form').trigger('submit')
    expect(vm.submitted).toBe(0)
    expect(document.activeElement).toBe(rate.element)
    await rate.setValue('64.00')
    await w.get('form').trigger('submit')
    expect(vm.submitted).toBe(1)
    w.unmount()
  })
})
