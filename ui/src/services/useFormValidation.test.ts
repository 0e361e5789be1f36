import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, reactive } from 'vue'
import { FormErrorBanner, useFormValidation } from './useFormValidation'

const ProjectForm = defineComponent({
  setup(_, { expose }) {
    const form = reactive({ name: '', hours: 0 })
    const v = useFormValidation(() => {
      const errors: string[] = []
      if (!form.name.trim()) errors.push('Project name is required')
      if (!(form.hours > 0)) errors.push('Hours must be greater than zero')
      return errors
    })
    expose({ form, ...v })
    return () => h(FormErrorBanner, { errors: v.validationErrors.value })
  },
})

describe('useFormValidation with FormErrorBanner', () => {
  it('stays quiet until the first submit, then follows the corrections', async () => {
    const w = mount(ProjectForm)
    const vm = w.vm as unknown as {
      form: { name: string; hours: number }
      validateOnSubmit: () => boolean
      reset: () => void
    }
    expect(w.text()).toBe('')

    expect(vm.validateOnSubmit()).toBe(false)
    await w.vm.$nextTick()
    expect(w.text()).toContain('Please fix the following errors:')
    expect(w.findAll('li').map((li) => li.text())).toEqual(['Project name is required', 'Hours must be greater than zero'])

    vm.form.name = 'Roof'
    await w.vm.$nextTick()
    expect(w.findAll('li').map((li) => li.text())).toEqual(['Hours must be greater than zero'])

    vm.form.hours = 3
    await w.vm.$nextTick()
    expect(w.find('[role=alert]').exists()).toBe(false)
    expect(vm.validateOnSubmit()).toBe(true)

    vm.form.name = ''
    vm.reset()
    await w.vm.$nextTick()
    expect(w.text()).toBe('')
  })
})
