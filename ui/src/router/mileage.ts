import type { RouteRecordRaw } from 'vue-router'

/** The mileage log, its trip form, the vehicles and the rates. */
export function mileageRoutes(): RouteRecordRaw[] {
  const form = () => import('@/views/mileage/MileageFormView.vue')
  return [
    {
      path: '/mileage',
      name: 'mileage',
      component: () => import('@/views/mileage/MileageListView.vue'),
      meta: { title: 'Mileage Tracking' },
    },
    { path: '/mileage/new', name: 'mileage-new', component: form, meta: { title: 'New Mileage Entry' } },
    { path: '/mileage/:id/edit', name: 'mileage-edit', component: form, meta: { title: 'Edit Mileage Entry' } },
    {
      path: '/mileage/vehicles',
      name: 'vehicles',
      component: () => import('@/views/mileage/VehicleListView.vue'),
      meta: { title: 'Vehicles' },
    },
    {
      path: '/settings/mileage-rates',
      name: 'mileage-rates',
      component: () => import('@/views/mileage/MileageRatesView.vue'),
      meta: { title: 'Mileage Rates' },
    },
  ]
}
